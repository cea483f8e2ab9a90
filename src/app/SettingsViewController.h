#pragma once

#include "app/Preferences.h"

#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace quillet {

// The settings screen: a table of switches and sliders for sleep mode, calibration, threshold
// and alarm, and automatic reading. Every control writes its preference the moment it changes;
// the main screen applies them when it appears again. The preference mirrors are read once per
// view load. Main thread only.
class SettingsViewController : public ViewController,
                               public TableViewDataSource,
                               public TableViewDelegate {
public:
    // Cell tags, by which the actions find their rows again.
    static constexpr int kSleepTag = 444;
    static constexpr int kCalibrationTag = 555;
    static constexpr int kThresholdTag = 666;
    static constexpr int kAlarmTag = 777;
    static constexpr int kThresholdSliderTag = 888;
    static constexpr int kAutoReadingTag = 333;
    static constexpr int kIntervalSliderTag = 999;
    static constexpr float kRowHeight = 60;

    SettingsViewController();

    void viewDidLoad() override;
    void done();
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const override;

    int numberOfSectionsInTableView(TableView& tableView) override;
    int tableViewNumberOfRowsInSection(TableView& tableView, int section) override;
    std::string tableViewTitleForHeaderInSection(TableView& tableView, int section) override;
    float tableViewHeightForRowAtIndexPath(TableView& tableView, IndexPath path) override;
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& tableView,
                                                                  IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(TableView& tableView, IndexPath path) override;

    void sleepOnOff();
    void calOnOff();
    void treshOnOff();
    void alarmOnOff();
    void autpROnOff();
    void treshSliderAction(View* sender);
    void interSliderAction(View* sender);
    void reLoad();

    // Outlet.
    std::shared_ptr<TableView> myTableView;

    // The rows' controls, made when their rows are first configured (sliders at every
    // configuration).
    Switch* switchSleep() const { return switchSleep_.get(); }
    Switch* switchCal() const { return switchCal_.get(); }
    Switch* switchThresh() const { return switchThresh_.get(); }
    Switch* alarmSwitch() const { return alarmSwitch_.get(); }
    Switch* switchAutoR() const { return switchAutoR_.get(); }
    Slider* sliderTresh() const { return sliderTresh_.get(); }
    Slider* sliderInter() const { return sliderInter_.get(); }

private:
    using SwitchAction = void (SettingsViewController::*)();
    using SliderAction = void (SettingsViewController::*)(View*);
    std::shared_ptr<TableViewCell> configureSwitchRow(std::shared_ptr<TableViewCell> cell,
                                                      std::shared_ptr<Switch>& control, bool on,
                                                      int tag, const char* text, const char* detail,
                                                      SwitchAction action);
    std::shared_ptr<TableViewCell> configureSliderRow(std::shared_ptr<TableViewCell> cell,
                                                      std::shared_ptr<Slider>& control, float value,
                                                      float maximum, int tag, const char* text,
                                                      SliderAction action);
    static void style(TableViewCell& cell);
    void setDetailText(int tag, const std::string& text);

    std::shared_ptr<Switch> switchSleep_, switchCal_, switchThresh_, alarmSwitch_, switchAutoR_;
    std::shared_ptr<Slider> sliderTresh_, sliderInter_;

    // Mirrors of the preferences.
    prefs::Mirrors mirrors_; // read when the view loads, then changed by the controls
};

} // namespace quillet
