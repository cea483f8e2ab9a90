/*
 * Connects each secondary screen's "done:" action to its done method. The map and settings screens
 * dismiss themselves, while the flipside screen leaves closing to its delegate.
 */
#include "app/SecondaryScreens.h"

namespace quillet {

MapViewController::MapViewController() : ViewController("MapView") {
    action("done:", [this](View* s) { done(s); });
}
void MapViewController::done(View*) {
    dismissModalViewController(Animated::Yes);
}

SettingsViewController::SettingsViewController() : ViewController("SettingsView") {
    action("done:", [this](View* s) { done(s); });
}
void SettingsViewController::done(View*) {
    dismissModalViewController(Animated::Yes);
}

FlipsideViewController::FlipsideViewController(std::string interfaceName)
    : ViewController(std::move(interfaceName)) {
    action("done:", [this](View* s) { done(s); });
}
void FlipsideViewController::done(View*) {
    // Without a delegate, Done on the flipside screen does nothing.
    if (delegate_) delegate_->flipsideViewControllerDidFinish(*this);
}

} // namespace quillet
