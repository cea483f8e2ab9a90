#pragma once

#include "app/GraphView.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/location/LocationManager.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace quillet {

class AppDelegate;

// The meter's main screen: live field readouts and graph, calibration and display hold.
// Main thread only.
class CorvaneViewController : public ViewController,
                              public LocationManagerDelegate,
                              public AlertViewDelegate {
public:
    CorvaneViewController();
    ~CorvaneViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    bool canBecomeFirstResponder() const override { return true; }
    UndoManager* undoManager() override { return undoManager_.get(); }

    // Measurement and calibration.
    void locationManagerDidUpdateHeading(LocationManager& manager, const Heading& heading) override;
    void locationManagerDidFailWithError(LocationManager& manager, const Error& error) override;
    void UpdateLoactionManager();
    void calibrateAction(View* sender);
    void resetCalibration(View* sender);
    void stopWatchButtonWasPressed(View* sender);

    // State the other parts of the screen and the tests read.
    float magValueFloat() const { return magValueFloat_; }
    float originalMag() const { return originalMag_; }
    float calibrationOffSet() const { return calibrationOffSet_; }
    bool stopWatchStateOn() const { return stopWatchStateOn_; }
    LocationManager* locationManager() const { return locationManager_.get(); }

    // Outlets.
    std::shared_ptr<Label> magnitudeLabel, xLabel, yLabel, zLabel, latLabel, lonLabel;
    std::shared_ptr<GraphView> graphView;
    std::shared_ptr<TextView> logText;
    std::shared_ptr<ImageView> BackGroundToText;
    std::shared_ptr<Button> calibrationButton, stopWatch, stopTimerButton, showVIEW, upButton,
        downButton, removeALL, removeONE, showDATA, emailButtonOutlet, mapButton,
        settingsButtonOutlet, showInfo, moreGames;

private:
    void showCalibrationButtonTitle();
    void readPreferences();

    std::unique_ptr<LocationManager> locationManager_;
    std::unique_ptr<Timer> NewTimer_;
    std::unique_ptr<UndoManager> undoManager_;
    AppDelegate* appDelegate_ = nullptr;

    float originalMag_ = 0;
    float magValueFloat_ = 0;
    float calibrationOffSet_ = 0;
    bool calibrationISBool_ = false;
    bool stopWatchStateOn_ = false;
    bool viewisUP_ = true;

    // Preference mirrors, refreshed at every appearance.
    bool sleepModeBOOL_ = false;
    bool thresholdIsBOOL_ = false;
    bool autoReadIs_ = false;
    bool alarmState_ = false;
    float threshhold_ = 10;
    float interval_ = 10;
};

} // namespace quillet
