// The main screen's navigation to the other screens, the rate prompt and the position labels.
#include "app/CorvaneViewController.h"
#include "app/Editions.h"
#include "app/Preferences.h"
#include "pavo/PavoAds.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"

#include <cmath>
#include <cstdio>

namespace quillet {

void CorvaneViewController::map() {
    // The map screen is made on first use and reused on every later presentation, so its state
    // carries over between visits.
    if (!mapViewController_) mapViewController_ = std::make_shared<MapViewController>();
    mapViewController_->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);
    presentModalViewController(mapViewController_, Animated::Yes);
}

void CorvaneViewController::settingsViewAction() {
    // Like the map screen, the settings screen is built once and kept in settingView_.
    if (!settingView_) settingView_ = std::make_shared<SettingsViewController>();
    settingView_->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);
    presentModalViewController(settingView_, Animated::Yes);
}

void CorvaneViewController::showInfo() {
    popSoundAction();
    // The info screen is made anew each time. This controller is its delegate and dismisses it in
    // flipsideViewControllerDidFinish.
    auto controller = std::make_shared<FlipsideViewController>("FlipsideView");
    controller->setDelegate(this);
    controller->setModalTransitionStyle(ModalTransitionStyle::FlipHorizontal);
    presentModalViewController(controller, Animated::Yes);
}

void CorvaneViewController::flipsideViewControllerDidFinish(FlipsideViewController&) {
    dismissModalViewController(Animated::Yes);
}

void CorvaneViewController::moreGames(View*) {
    PavoAds::openAdLink();
}

void CorvaneViewController::pavoAdDidFailWithError(const Error& error) {
    logLine("[Pavo Sample App] Ad failed: %s", describe(error).c_str());
}

void CorvaneViewController::rateItFunction() {
    // No prompt once the user has rated, or while a prompt is already up; alertIsshowing_ is
    // cleared in alertViewClickedButtonAtIndex.
    if (didRateIt_ || alertIsshowing_) return;
    // The launch count is truncated and prompts only on multiples of five: 10.0 shows the alert,
    // 7.0 returns.
    if (std::fmod(std::trunc(rateIt_), 5.0f) != 0) return;
    rateItAlertView_ = std::make_shared<AlertView>(
        "Rate This App",
        "Thank you for using this app. Please take a little time and leave us a 5 star in the app "
        "store.",
        this, "Next Time", std::vector<std::string>{"Ok"});
    // Tag 1 lets the click handler tell this alert from other alerts that name this controller as
    // delegate.
    rateItAlertView_->setTag(1);
    rateItAlertView_->show();
    alertIsshowing_ = true;
}

void CorvaneViewController::alertViewClickedButtonAtIndex(AlertView& alert, int buttonIndex) {
    alertIsshowing_ = false;
    // Index 1 is "Ok", the first of the other buttons after "Next Time". Any other click only
    // clears the showing flag, so the prompt can come back on a later fifth launch.
    if (alert.tag() == 1 && buttonIndex == 1) {
        didRateIt_ = true;
        openStorePage();
        // Storing the flag stops viewDidLoad from prompting on later launches.
        UserDefaults::standardUserDefaults().setBool(didRateIt_, prefs::kDidRateIt);
    }
}

void CorvaneViewController::openStorePage() {
    if (const Edition* edition = editionForBundleIdentifier(Bundle::main().bundleIdentifier()))
        Application::shared().openURL(std::string(edition->storePage));
}

void CorvaneViewController::locationManagerDidUpdateToLocation(LocationManager&,
                                                               const Location& newLocation,
                                                               const std::optional<Location>&) {
    // The position kept for records comes from the map view's user location, not from newLocation;
    // the labels are updated only once the map has one.
    myLocation_ = mapView ? mapView->userLocation() : std::nullopt;
    if (!myLocation_) {
        logLine("user location has not been determined yet");
        return;
    }
    // 64 bytes holds the prefix plus any %f of a latitude or longitude, and snprintf truncates
    // rather than writing past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, "Lat: %f", newLocation.latitude);
    if (latLabel) latLabel->setText(text);
    std::snprintf(text, sizeof text, "Lon: %f", newLocation.longitude);
    if (lonLabel) lonLabel->setText(text);
}

} // namespace quillet
