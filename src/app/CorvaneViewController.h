/*
 * Declares the main screen's controller, whose methods are defined across three source files:
 * measurement and calibration, recording and the reading log, and navigation with the rate prompt.
 * It serves as the delegate for location, alert, mail, info-screen and ad callbacks. Its public
 * outlets are bound by name when it is constructed. The private members hold the timers, the
 * history store and the preference mirrors that its handlers share.
 */
#pragma once

#include "app/FlipsideViewController.h"
#include "app/GraphView.h"
#include "app/HistoryStore.h"
#include "app/MapViewController.h"
#include "app/Preferences.h"
#include "app/ReadoutObserver.h"
#include "app/SettingsViewController.h"
#include "pavo/PavoAdsDelegate.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/location/LocationManager.h"
#include "platform/mail/MailComposeViewController.h"
#include "platform/maps/MapView.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"

#include <memory>

namespace quillet {

// Only a pointer is held, so a forward declaration is enough here.
class AppDelegate;

// The meter's main screen: live field readouts and graph, calibration and display hold,
// recording into the reading log, the log panel, e-mail export and navigation to the other
// screens. Main thread only.
class CorvaneViewController : public ViewController,
                              public LocationManagerDelegate,
                              public AlertViewDelegate,
                              public MailComposeViewControllerDelegate,
                              public FlipsideViewControllerDelegate,
                              public PavoAdsDelegate {
public:
    CorvaneViewController();
    ~CorvaneViewController() override;

    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidUnload() override;
    // Returning true lets viewDidAppear make it first responder, which shake gestures need.
    bool canBecomeFirstResponder() const override { return true; }
    // Null until viewDidLoad creates the manager.
    UndoManager* undoManager() override { return undoManager_.get(); }

    // Measurement and calibration.
    void locationManagerDidUpdateHeading(LocationManager& manager, const Heading& heading) override;
    // Told of every reading shown; held weakly.
    void setReadoutObserver(std::weak_ptr<ReadoutObserver> observer) {
        readoutObserver_ = std::move(observer);
    }
    void locationManagerDidFailWithError(LocationManager& manager, const Error& error) override;
    void UpdateLoactionManager();
    void calibrateAction(View* sender);
    void resetCalibration(View* sender);
    void stopWatchButtonWasPressed(View* sender);

    // Recording.
    void stopTimer();
    void saveData(View* sender);
    void popSoundAction();
    void alarmSound();

    // The reading log.
    Dictionary dictForValues();
    // The whole log as text, used both by the panel and by the e-mail body.
    std::string magString() const;
    // Plays the alarm or pop sound, writes the history file and refreshes the log text.
    void ViewData();
    void showData(View* sender);
    void moveTextUp();
    void moveTextDown();
    void removeLastObject();
    void removeSave();
    void removeAllObjects();
    void emailButton();
    void mailComposeControllerDidFinishWithResult(MailComposeViewController& controller,
                                                  MailComposeResult result,
                                                  const Error* error) override;

    // Navigation and the rate prompt.
    void map();
    void settingsViewAction();
    void showInfo();
    void moreGames(View* sender);
    // The ad client's failures end in one log line.
    void pavoAdDidFailWithError(const Error& error) override;
    void flipsideViewControllerDidFinish(FlipsideViewController& controller) override;
    void rateItFunction();
    void alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) override;
    void locationManagerDidUpdateToLocation(LocationManager& manager, const Location& newLocation,
                                            const std::optional<Location>& oldLocation) override;

    // State the other parts of the screen and the tests read.
    float magValueFloat() const { return magValueFloat_; }
    float originalMag() const { return originalMag_; }
    float calibrationOffSet() const { return mirrors_.calibrationOffSet; }
    bool stopWatchStateOn() const { return stopWatchStateOn_; }
    LocationManager* locationManager() const { return locationManager_.get(); }
    // Element 0 is the leading entry, and the readings follow it.
    const Array& accessDataArray() const { return history_.records(); }
    // Null while automatic recording is stopped.
    Timer* intervalTimer() const { return intervalTimer_.get(); }
    // True while the log panel is hidden.
    bool viewisUP() const { return viewisUP_; }
    // The launch count, already raised by one for this launch.
    float rateIt() const { return rateIt_; }
    AlertView* rateItAlertView() const { return rateItAlertView_.get(); }
    MapViewController* mapViewController() const { return mapViewController_.get(); }
    SettingsViewController* settingView() const { return settingView_.get(); }

    // Outlets.
    std::shared_ptr<Label> magnitudeLabel, xLabel, yLabel, zLabel, latLabel, lonLabel;
    std::shared_ptr<GraphView> graphView;
    std::shared_ptr<MapView> mapView; // tracks the user's location: the source of myLocation
    std::shared_ptr<TextView> logText;
    std::shared_ptr<ImageView> BackGroundToText;
    std::shared_ptr<Button> calibrationButton, stopWatch, stopTimerButton, showVIEW, upButton,
        downButton, removeALL, removeONE, showDATA, emailButtonOutlet, mapButton,
        settingsButtonOutlet, showInfoOutlet, moreGamesOutlet; // outlets "showInfo" and "moreGames"

private:
    void showCalibrationButtonTitle();
    void readPreferences();
    void showRunPauseButton();
    void scrollLogTo(float y);
    void setLogPanelHidden(bool hidden);
    void playSound(const char* name, const char* type);
    void openStorePage();

    // Null when the device has no heading support.
    std::unique_ptr<LocationManager> locationManager_;
    // Repeating 100 ms timer that keeps heading and location updates started.
    std::unique_ptr<Timer> NewTimer_;
    // Present only while automatic recording runs.
    std::unique_ptr<Timer> intervalTimer_;
    HistoryStore history_;
    std::shared_ptr<MapViewController> mapViewController_;
    std::shared_ptr<SettingsViewController> settingView_;
    std::shared_ptr<AlertView> rateItAlertView_;
    // Empty until the map view reports a user location; new records carry it from then on.
    std::optional<Coordinate> myLocation_;
    std::unique_ptr<UndoManager> undoManager_;
    // Not owned; null when the application's delegate is not an AppDelegate.
    AppDelegate* appDelegate_ = nullptr;
    std::weak_ptr<ReadoutObserver> readoutObserver_;

    float originalMag_ = 0;
    float magValueFloat_ = 0;
    // True while the readouts are held.
    bool stopWatchStateOn_ = false;
    bool viewisUP_ = true;

    // Preference mirrors, refreshed at every appearance; the offset also changes by calibration.
    prefs::Mirrors mirrors_;
    // Loaded from the stored settings; once it is true, rateItFunction returns at once.
    bool didRateIt_ = false;
    float rateIt_ = 0;
    // Keeps a second rate prompt from opening while one is up.
    bool alertIsshowing_ = false;
};

} // namespace quillet
