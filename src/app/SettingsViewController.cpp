#include "app/SettingsViewController.h"

#include "app/GradientView.h"
#include "app/Preferences.h"
#include "app/ShadowedTableView.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <cstdio>

namespace quillet {

namespace {
constexpr float kCellCornerRadius = 5.0f;
constexpr float kSelectedBackgroundAlpha = 0.2f;

std::string twoDecimals(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
    return text;
}

const char* sleepDetail(bool on) {
    return on ? "Auto Sleep Off" : "Auto Sleep On";
}
const char* alarmDetail(bool on) {
    return on ? "Disable Alarm" : "Enable Alarm";
}
} // namespace

SettingsViewController::SettingsViewController() : ViewController("SettingsView") {
    outlet("myTableView", myTableView);
    action("done:", [this](View*) { done(); });
}

void SettingsViewController::viewDidLoad() {
    myTableView->setBackgroundPatternImage("backImage.png");
    auto& defaults = UserDefaults::standardUserDefaults();
    sleepModeBOOL_ = defaults.boolForKey(prefs::kSleepModeIs);
    thresholdIsBOOL_ = defaults.boolForKey(prefs::kThreshholdIs);
    autoReadIs_ = defaults.boolForKey(prefs::kReadAutoIs);
    calibrationISBool_ = defaults.boolForKey(prefs::kCalibrationIs);
    alarmState_ = defaults.boolForKey(prefs::kAlarmIsOn);
    threshhold_ = defaults.floatForKey(prefs::kOffSetForThreshhold);
    interval_ = defaults.floatForKey(prefs::kReadingInterval);
    Application::shared().setIdleTimerDisabled(sleepModeBOOL_);
    ViewController::viewDidLoad();
    myTableView->setDataSource(this);
    myTableView->setDelegate(this);
    reLoad();
}

void SettingsViewController::done() {
    dismissModalViewController(Animated::Yes);
}

bool SettingsViewController::shouldAutorotateToInterfaceOrientation(int orientation) const {
    return orientation == 1;
}

int SettingsViewController::numberOfSectionsInTableView(TableView&) {
    return 5;
}

int SettingsViewController::tableViewNumberOfRowsInSection(TableView&, int section) {
    switch (section) {
    case 0:
    case 1:
        return 1;
    case 2:
        return thresholdIsBOOL_ ? 3 : 1;
    case 3:
        return autoReadIs_ ? 2 : 1;
    default:
        return 0;
    }
}

std::string SettingsViewController::tableViewTitleForHeaderInSection(TableView&, int section) {
    switch (section) {
    case 0:
        return "Sleep Mode";
    case 1:
        return "Calibration";
    case 2:
        return "Threshold & Alarm Setting";
    case 3:
        return "Auto Reading";
    default:
        return "  ";
    }
}

float SettingsViewController::tableViewHeightForRowAtIndexPath(TableView&, IndexPath) {
    return kRowHeight;
}

std::shared_ptr<TableViewCell>
SettingsViewController::tableViewCellForRowAtIndexPath(TableView& tableView, IndexPath path) {
    auto cell = tableView.dequeueReusableCellWithIdentifier("Cell");
    if (!cell) cell = std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle, "Cell");
    using S = SettingsViewController;
    switch (path.section * 10 + path.row) {
    case 0:
        cell = configureSwitchRow(cell, switchSleep_, sleepModeBOOL_, kSleepTag, "Auto Sleep",
                                  sleepDetail(sleepModeBOOL_), &S::sleepOnOff);
        break;
    case 10:
        cell = configureSwitchRow(cell, switchCal_, calibrationISBool_, kCalibrationTag,
                                  "Calibration", "Enable for calibration", &S::calOnOff);
        break;
    case 20:
        cell = configureSwitchRow(cell, switchThresh_, thresholdIsBOOL_, kThresholdTag, "Threshold",
                                  "On / Off", &S::treshOnOff);
        break;
    case 21:
        cell = configureSliderRow(cell, sliderTresh_, threshhold_, 100.0f, kThresholdSliderTag,
                                  "Threshold", &S::treshSliderAction);
        break;
    case 22:
        cell = configureSwitchRow(cell, alarmSwitch_, alarmState_, kAlarmTag, "Audio Alarm",
                                  alarmDetail(alarmState_), &S::alarmOnOff);
        break;
    case 30:
        cell = configureSwitchRow(cell, switchAutoR_, autoReadIs_, kAutoReadingTag, "Auto Reading",
                                  "Enable for interval", &S::autpROnOff);
        break;
    case 31:
        cell = configureSliderRow(cell, sliderInter_, interval_, 30.0f, kIntervalSliderTag,
                                  "Reading Interval", &S::interSliderAction);
        break;
    default:
        break;
    }
    style(*cell);
    return cell;
}

std::shared_ptr<TableViewCell> SettingsViewController::configureSwitchRow(
    std::shared_ptr<TableViewCell> cell, std::shared_ptr<Switch>& control, bool on, int tag,
    const char* text, const char* detail, SwitchAction action) {
    bool made = !control;
    if (made) control = std::make_shared<Switch>(Rect());
    control->setOn(on);
    cell->setTag(tag);
    cell->setAccessoryView(control);
    cell->addSubview(control);
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(detail);
    // A switch lives as long as the controller and is reused for its row, so its action is
    // attached once.
    if (made) control->addAction([this, action](View*) { (this->*action)(); });
    return cell;
}

std::shared_ptr<TableViewCell> SettingsViewController::configureSliderRow(
    std::shared_ptr<TableViewCell> cell, std::shared_ptr<Slider>& control, float value,
    float maximum, int tag, const char* text, SliderAction action) {
    control = std::make_shared<Slider>(Rect(10, 10, 125, 0));
    control->setMinimumValue(1.0f);
    control->setMaximumValue(maximum);
    control->setValue(value);
    control->setContinuous(true);
    cell->setTag(tag);
    cell->setAccessoryView(control);
    cell->addSubview(control);
    cell->textLabel()->setText(text);
    cell->detailTextLabel()->setText(twoDecimals(control->value()));
    control->addAction([this, action](View* sender) { (this->*action)(sender); });
    return cell;
}

void SettingsViewController::style(TableViewCell& cell) {
    // The rounded background shows the table's pattern at its corners.
    cell.setBackgroundColor(Color::clear());
    auto background = std::make_shared<GradientView>();
    background->setCornerRadius(kCellCornerRadius);
    cell.setBackgroundView(background);

    auto selected = std::make_shared<ShadowedTableView>();
    selected->setCornerRadius(kCellCornerRadius);
    selected->setAlpha(kSelectedBackgroundAlpha);
    cell.setSelectedBackgroundView(selected);

    Label* detail = cell.detailTextLabel();
    detail->setBackgroundColor(Color::clear());
    detail->setTextColor(Color::white(1.0f / 3.0f));
    detail->setShadowColor(Color::white(1));
    Label* text = cell.textLabel();
    text->setBackgroundColor(Color::clear());
    text->setTextColor(Color::white(0));
    text->setShadowColor(Color::white(1));
}

void SettingsViewController::tableViewDidSelectRowAtIndexPath(TableView& tableView,
                                                              IndexPath path) {
    tableView.deselectRowAtIndexPath(path, true);
}

void SettingsViewController::setDetailText(int tag, const std::string& text) {
    if (auto* cell = dynamic_cast<TableViewCell*>(myTableView->viewWithTag(tag)))
        cell->detailTextLabel()->setText(text);
}

void SettingsViewController::sleepOnOff() {
    sleepModeBOOL_ = switchSleep_->isOn();
    setDetailText(kSleepTag, sleepDetail(sleepModeBOOL_));
    Application::shared().setIdleTimerDisabled(sleepModeBOOL_);
    UserDefaults::standardUserDefaults().setBool(sleepModeBOOL_, prefs::kSleepModeIs);
}

void SettingsViewController::calOnOff() {
    calibrationISBool_ = switchCal_->isOn();
    UserDefaults::standardUserDefaults().setBool(calibrationISBool_, prefs::kCalibrationIs);
}

void SettingsViewController::treshOnOff() {
    thresholdIsBOOL_ = switchThresh_->isOn();
    UserDefaults::standardUserDefaults().setBool(thresholdIsBOOL_, prefs::kThreshholdIs);
    reLoad();
}

void SettingsViewController::alarmOnOff() {
    alarmState_ = alarmSwitch_->isOn();
    setDetailText(kAlarmTag, alarmDetail(alarmState_));
    UserDefaults::standardUserDefaults().setBool(alarmState_, prefs::kAlarmIsOn);
}

void SettingsViewController::autpROnOff() {
    autoReadIs_ = switchAutoR_->isOn();
    UserDefaults::standardUserDefaults().setBool(autoReadIs_, prefs::kReadAutoIs);
    reLoad();
}

void SettingsViewController::treshSliderAction(View* sender) {
    threshhold_ = static_cast<Slider*>(sender)->value();
    setDetailText(kThresholdSliderTag, twoDecimals(threshhold_));
    UserDefaults::standardUserDefaults().setFloat(threshhold_, prefs::kOffSetForThreshhold);
}

void SettingsViewController::interSliderAction(View* sender) {
    interval_ = static_cast<Slider*>(sender)->value();
    setDetailText(kIntervalSliderTag, twoDecimals(interval_));
    UserDefaults::standardUserDefaults().setFloat(interval_, prefs::kReadingInterval);
}

void SettingsViewController::reLoad() {
    myTableView->reloadData();
}

} // namespace quillet
