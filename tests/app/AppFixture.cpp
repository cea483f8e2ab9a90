#include "AppFixture.h"

#include "app/MainInterface.h"
#include "pavo/PavoAds.h"
#include "pavo/PavoSessionManager.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationService.h"
#include "platform/ui/Application.h"

namespace quillet::testing {

void AppFixture::SetUp() {
    environment.emplace(PlatformEnvironment::Configuration{
        .time = TimeSource::Manual,
        .manualStart = wallTimeSince1970(1'796'513'407.0),
        .log = LogEcho::Off,
        .device = {},
    });
    auto& location = LocationService::shared();
    location.setSource(field);
    location.setPosition(51.476852, -0.0005);
    // Each test is a fresh launch of the process as far as the ad client is concerned.
    PavoAds::sharedObject().resetForTesting();
    PavoSessionManager::sharedManager().resetForTesting();
}

void AppFixture::TearDown() {
    if (app && app->viewController) app->viewController->setVisible(false, false);
    app.reset();
    environment.reset();
}

void AppFixture::launch(const std::string& bundleIdentifier) {
    // Some tests launch on a home the device would refuse, to see what the app makes of it.
    (void)environment->installApp(home.path(), bundlePath, bundleIdentifier);
    app = loadMainInterface();
    Application::shared().setDelegate(app);
    app->applicationDidFinishLaunching();
    app->viewController->setVisible(true, false);
    screen = app->viewController.get();
}

void AppFixture::advance(double seconds) {
    RunLoop::main().advance(Duration(seconds));
}

std::string AppFixture::preferencesFile() const {
    return DeviceHome::current().preferencesFile();
}

std::string AppFixture::documentsFile(const std::string& name) const {
    return DeviceHome::current().documentsDirectory() + "/" + name;
}

} // namespace quillet::testing
