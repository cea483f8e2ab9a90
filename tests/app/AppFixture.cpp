#include "AppFixture.h"

#include "app/MainInterface.h"
#include "pavo/PavoAds.h"
#include "pavo/PavoSessionManager.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationService.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace quillet::testing {

void AppFixture::SetUp() {
    Log::shared().setEchoToStderr(false);
    RunLoop::main().bindToCurrentThread();
    RunLoop::main().setClock(std::make_shared<ManualClock>(1'796'513'407.0));
    auto& location = LocationService::shared();
    location.setDenied(false);
    location.setRate(20);
    location.setSource(field);
    location.setPosition(51.476852, -0.0005);
    // Each test is a fresh launch of the process as far as the ad client is concerned.
    PavoAds::sharedObject().resetForTesting();
    PavoSessionManager::sharedManager().resetForTesting();
}

void AppFixture::TearDown() {
    if (app && app->viewController) app->viewController->setVisible(false, false);
    app.reset();
    RunLoop::main().drainTasks();
    auto& application = Application::shared();
    application.setDelegate(nullptr);
    while (!application.visibleAlerts().empty())
        application.visibleAlerts().front()->dismissWithClickedButtonIndex(0);
    LocationService::shared().setSource(nullptr);
}

void AppFixture::launch(const std::string& bundleIdentifier) {
    DeviceHome::configure(home.path(), bundleIdentifier);
    DeviceHome::current().createDirectories();
    Bundle::configureMain(bundlePath, bundleIdentifier);
    UserDefaults::configureStandard(DeviceHome::current().preferencesFile());
    app = loadMainInterface();
    Application::shared().setDelegate(app);
    app->applicationDidFinishLaunching();
    app->viewController->setVisible(true, false);
    screen = app->viewController.get();
}

void AppFixture::advance(double seconds) {
    RunLoop::main().advance(seconds);
}

std::string AppFixture::preferencesFile() const {
    return DeviceHome::current().preferencesFile();
}

std::string AppFixture::documentsFile(const std::string& name) const {
    return DeviceHome::current().documentsDirectory() + "/" + name;
}

} // namespace quillet::testing
