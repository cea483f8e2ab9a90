/*
 * Runs the meter's main screen. The constructor binds outlets and actions by name. viewDidLoad
 * sets up the location manager, the launch counter, the history and a 100 ms timer that keeps
 * heading and location updates started, and viewDidAppear reloads the preference mirrors. Each
 * heading update turns the three field components into a calibrated magnitude. That magnitude
 * feeds the labels, the graph and the readout observer, and through magValueFloat_ it also feeds
 * the threshold check when a reading is saved. Calibration stores a magnitude as an offset
 * subtracted from later readings, and the hold button freezes the display by making heading
 * updates return early.
 */
#include "app/CorvaneViewController.h"

#include "app/AppDelegate.h"
#include "app/Preferences.h"
#include "pavo/PavoAds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/SystemSound.h"
#include "platform/ui/Application.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace quillet {

// Each string must match the name the loaded view uses. Names ending in a colon pass the sender
// on, and the others drop it.
CorvaneViewController::CorvaneViewController() : ViewController("CorvaneViewController") {
    outlet("magnitudeLabel", magnitudeLabel);
    outlet("xLabel", xLabel);
    outlet("yLabel", yLabel);
    outlet("zLabel", zLabel);
    outlet("latLabel", latLabel);
    outlet("lonLabel", lonLabel);
    outlet("graphView", graphView);
    outlet("mapView", mapView);
    outlet("logText", logText);
    outlet("_BackGroundToText", BackGroundToText);
    outlet("calibrationButton", calibrationButton);
    outlet("stopWatch", stopWatch);
    outlet("_stopTimerButton", stopTimerButton);
    outlet("showVIEW", showVIEW);
    outlet("upButton", upButton);
    outlet("downButton", downButton);
    outlet("removeALL", removeALL);
    outlet("removeONE", removeONE);
    outlet("showDATA", showDATA);
    outlet("emailButtonOutlet", emailButtonOutlet);
    outlet("mapButton", mapButton);
    outlet("_settingsButtonOutlet", settingsButtonOutlet);
    outlet("showInfo", showInfoOutlet);
    outlet("moreGames", moreGamesOutlet);
    action("calibrateAction:", [this](View* s) { calibrateAction(s); });
    action("resetCalibration:", [this](View* s) { resetCalibration(s); });
    action("stopWatchButtonWasPressed:", [this](View* s) { stopWatchButtonWasPressed(s); });
    action("stopTimer", [this](View*) { stopTimer(); });
    action("saveData:", [this](View* s) { saveData(s); });
    action("showData:", [this](View* s) { showData(s); });
    action("moveTextUp", [this](View*) { moveTextUp(); });
    action("moveTextDown", [this](View*) { moveTextDown(); });
    action("removeLastObject", [this](View*) { removeLastObject(); });
    action("removeSave", [this](View*) { removeSave(); });
    action("removeAllObjects", [this](View*) { removeAllObjects(); });
    action("emailButton", [this](View*) { emailButton(); });
    action("map", [this](View*) { map(); });
    action("settingsViewAction", [this](View*) { settingsViewAction(); });
    action("showInfo", [this](View*) { showInfo(); });
    action("moreGames:", [this](View* s) { moreGames(s); });
}

CorvaneViewController::~CorvaneViewController() {
    // Heading updates are stopped before the manager goes away with the controller.
    if (locationManager_) locationManager_->stopUpdatingHeading();
}

void CorvaneViewController::viewDidLoad() {
    locationManager_ = std::make_unique<LocationManager>();
    locationManager_->setDesiredAccuracy(kLocationAccuracyBestForNavigation);

    auto& defaults = UserDefaults::standardUserDefaults();
    didRateIt_ = defaults.boolForKey(prefs::kDidRateIt);
    // The stored count is read as a finite float, raised by one for this launch and written back
    // after the prompt check: a stored 4 becomes 5, which prompts.
    rateIt_ = prefs::finiteFloat(prefs::kRateTheAppPlease, prefs::kDefaultRateTheAppPlease) + 1.0f;
    if (!didRateIt_) rateItFunction();
    defaults.setFloat(rateIt_, prefs::kRateTheAppPlease);

    appDelegate_ = AppDelegate::shared();
    if (mapView) mapView->setShowsUserLocation(true);
    if (!mapViewController_) mapViewController_ = std::make_shared<MapViewController>();
    if (BackGroundToText) BackGroundToText->setCornerRadius(20.0f);
    if (logText) logText->setCornerRadius(20.0f);
    viewisUP_ = true;
    // Without an AppDelegate the user path is empty; the bundled template path, or an empty string
    // if it is absent, is the second argument.
    history_.load(appDelegate_ ? appDelegate_->pathToUserCopyOfPlist : std::string(),
                  Bundle::main().pathForResource("history", "plist").value_or(""));
    undoManager_ = std::make_unique<UndoManager>();

    // Without heading support the manager is dropped, so UpdateLoactionManager and the destructor
    // find it null and do nothing.
    if (LocationManager::headingAvailable()) {
        stopWatch->setAccessibilityHint("Toggles animation.");
        locationManager_->setHeadingFilter(kHeadingFilterNone);
        locationManager_->setDelegate(this);
        // The timer callback captures this; NewTimer_ owns the timer, so it ends with the
        // controller.
        NewTimer_ = Timer::createRepeating(std::chrono::milliseconds(100),
                                           [this] { UpdateLoactionManager(); });
    } else {
        locationManager_.reset();
        auto alert = std::make_shared<AlertView>(
            "No Compass!", "This device does not have the ability to measure magnetic fields.",
            nullptr, "OK");
        alert->show();
    }
}

void CorvaneViewController::readPreferences() {
    mirrors_ = prefs::Mirrors::read();
}

void CorvaneViewController::viewDidAppear(bool) {
    stopTimerButton->setHidden(true);
    calibrationButton->setHidden(true);
    readPreferences();
    // The sleep setting keeps the screen awake by disabling the idle timer.
    Application::shared().setIdleTimerDisabled(mirrors_.sleepModeBOOL);
    // The Run/Pause button shows only with automatic reading on and the log panel open.
    if (mirrors_.autoReadIs && !viewisUP_) showRunPauseButton();
    if (mirrors_.calibrationISBool) showCalibrationButtonTitle();
    // Taking first responder is what lets shake gestures reach this controller's undo manager.
    becomeFirstResponder();
}

void CorvaneViewController::viewWillDisappear(bool) {
    resignFirstResponder();
    // Leaving the screen stops automatic recording; the Run button starts it again.
    if (mirrors_.autoReadIs && intervalTimer_ && intervalTimer_->isValid()) intervalTimer_.reset();
    PavoAds::hideBannerAd();
}

void CorvaneViewController::viewDidUnload() {
    magnitudeLabel.reset();
    xLabel.reset();
    yLabel.reset();
    zLabel.reset();
    graphView.reset();
    logText.reset();
}

void CorvaneViewController::showCalibrationButtonTitle() {
    calibrationButton->setHidden(false);
    // Any offset below 1, including a negative one, counts as no calibration for the title.
    calibrationButton->setTitle(mirrors_.calibrationOffSet >= 1.0f ? "Zero" : "Rest");
}

void CorvaneViewController::UpdateLoactionManager() {
    // Null once viewDidLoad has found no heading support.
    if (!locationManager_) return;
    locationManager_->startUpdatingHeading();
    locationManager_->startUpdatingLocation();
}

// Writes fixed notation with one decimal into the caller's buffer, so 12.34 gives "12.3". If the
// text does not fit, an empty view is returned. The view points into buffer and is valid only
// while the buffer lives.
std::string_view readoutText(double value, std::span<char, kReadoutTextSize> buffer) {
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, 1);
    return error == std::errc() ? std::string_view(buffer.data(), end) : std::string_view();
}

namespace {
// Formats as "%.1f" does into a stack buffer and hands the text to the label without
// allocating.
void setOneDecimal(Label* label, double value) {
    if (!label) return;
    char buffer[kReadoutTextSize];
    // The array converts to a span of the same fixed extent, so its size must stay
    // kReadoutTextSize.
    label->setText(readoutText(value, buffer));
}
} // namespace

void CorvaneViewController::locationManagerDidUpdateHeading(LocationManager&,
                                                            const Heading& heading) {
    // During a hold, magValueFloat_ is not updated either, so a save made then records the last
    // value from before the hold.
    if (stopWatchStateOn_) return;
    double x = heading.x, y = heading.y, z = heading.z;
    setOneDecimal(xLabel.get(), x);
    setOneDecimal(yLabel.get(), y);
    setOneDecimal(zLabel.get(), z);
    // The magnitude is the length of the field vector: components 3, 4 and 0 give 5, and a
    // calibration offset of 2 then shows 3.0.
    originalMag_ = static_cast<float>(std::sqrt(x * x + y * y + z * z));
    magValueFloat_ = originalMag_ - mirrors_.calibrationOffSet;
    setOneDecimal(magnitudeLabel.get(), magValueFloat_);
    if (graphView) graphView->updateHistoryWithXYZ(x, y, z);
    // lock yields null once the observer is destroyed, so a destroyed observer is skipped.
    if (auto observer = readoutObserver_.lock())
        observer->meterDidShowReadout({x, y, z, magValueFloat_});
}

void CorvaneViewController::calibrateAction(View*) {
    // An offset of 1 or more is cleared to 0. Otherwise the calibrated magnitude of this moment
    // becomes the offset; with no earlier offset, a steady field then reads about 0.
    if (mirrors_.calibrationOffSet >= 1.0f) {
        calibrationButton->setTitle("Zero");
        mirrors_.calibrationOffSet = 0.0f;
    } else {
        calibrationButton->setTitle("Reset");
        mirrors_.calibrationOffSet = magValueFloat_;
    }
    // The new offset is stored under the calibration offset key.
    UserDefaults::standardUserDefaults().setFloat(mirrors_.calibrationOffSet,
                                                  prefs::kCalibraionOffSet);
}

void CorvaneViewController::resetCalibration(View*) {
    mirrors_.calibrationOffSet = 0.0f;
}

void CorvaneViewController::stopWatchButtonWasPressed(View*) {
    // A true stopWatchStateOn_ holds the readouts at their last values.
    if (stopWatchStateOn_) {
        stopWatchStateOn_ = false;
        stopWatch->setImage("countdown-on.png");
        stopWatch->setAccessibilityLabel("Start animating graph");
    } else {
        stopWatchStateOn_ = true;
        stopWatch->setImage("countdown-off.png");
        stopWatch->setAccessibilityLabel("Stop animating graph");
    }
    // Made on first use and kept for the life of the process.
    static const SystemSound* holdSound =
        new SystemSound(Bundle::main().pathForResource("Sound", "aiff").value_or("Sound.aiff"));
    holdSound->play();
}

void CorvaneViewController::locationManagerDidFailWithError(LocationManager& manager,
                                                            const Error& error) {
    // A denial stops heading updates and puts instructions in the log. A heading failure only
    // reports and leaves updates running. Other codes are ignored.
    if (error.code == kLocationErrorDenied) {
        auto alert = std::make_shared<AlertView>(
            "Error 1",
            "error1 Unable to read Please exit the app.. go to home screen > Settings > Location "
            "Services > Enable Loaction Service for this app. Thank You",
            nullptr, "OK");
        alert->show();
        if (logText) {
            logText->setText("error1 Unable to read Please exit the app.. go to home "
                             "screen\nSettings\nLocation Services\n Enable Loaction Service for "
                             "this app.\nThank You");
        }
        manager.stopUpdatingHeading();
    } else if (error.code == kLocationErrorHeadingFailure) {
        auto alert = std::make_shared<AlertView>(
            "Error 2",
            "heading could not be determined, most likely because of strong magnetic interference.",
            nullptr, "OK");
        alert->show();
        if (logText) {
            logText->setText("heading could not be determined,\n most likely because of strong "
                             "magnetic interference.");
        }
    }
}

} // namespace quillet
