/*
 * Checks PlatformEnvironment, the object a test creates to get process-wide services in a known
 * state. serviceCases lists, for each service, a change a test might make and a check for the
 * untouched state; the first test makes each change inside one environment and expects it gone in
 * the next. The other tests show that only one environment can live at a time, and that installApp
 * sets up a home, a bundle and standard defaults whose values reach disk when the environment
 * ends. They also show that the main run loop follows either a manual clock the test advances by
 * hand or the system clock.
 */
#include "platform/environment/PlatformEnvironment.h"
#include "platform/device/TelephonyNetworkInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/lifecycle/BackgroundTasks.h"
#include "platform/location/LocationService.h"
#include "platform/mail/MailService.h"
#include "platform/media/SystemSound.h"
#include "platform/net/HTTPSettings.h"
#include "platform/net/URLCache.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "support/TempDirectory.h"
#include "support/TestCertificate.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace quillet;
using namespace quillet::testing;

namespace {

// Plays nothing; it is installed only to see whether the sound player is cleared in the next
// environment.
struct Silence final : SoundPlayer {
    void play(const std::string&) override {}
};

// Returns the same sample whatever time is asked for.
struct Field final : MagnetometerSource {
    std::optional<FieldSample> sample(MonotonicTime) override { return FieldSample{1, 2, 3}; }
    std::string description() const override { return "field"; }
};

// A process-wide service, a change a device may make to it, and whether it is as a freshly
// started process has it.
struct ServiceCase {
    const char* service;
    std::function<void(const TempDirectory&)> change;
    std::function<bool()> isFresh;
};

// app and location are fetched once here and captured by reference, so their lambdas use the
// objects that shared() returned when the list was built.
std::vector<ServiceCase> serviceCases() {
    auto& app = Application::shared();
    auto& location = LocationService::shared();
    return {
        {"log", [](auto&) { logLine("a line"); },
         [] { return Log::shared().lineCount() == 0 && Log::shared().recentLines().empty(); }},
        {"device home",
         [](const TempDirectory& dir) { DeviceHome::configure(dir.path(), "com.example.app"); },
         [] {
             return DeviceHome::current().root() == DeviceHome::defaultRoot() &&
                    DeviceHome::current().bundleIdentifier().empty();
         }},
        {"bundle",
         [](auto&) { Bundle::configureMain(sourceDir() + "/resources", "com.example.app"); },
         [] {
             return Bundle::main().bundlePath().empty() &&
                    Bundle::main().bundleIdentifier().empty();
         }},
        {"standard defaults",
         [](const TempDirectory& dir) {
             UserDefaults::configureStandard(dir.file("prefs.plist"));
             UserDefaults::standardUserDefaults().setBool(true, "changed");
         },
         [] {
             auto& defaults = UserDefaults::standardUserDefaults();
             return defaults.path().empty() && defaults.storedValues().empty();
         }},
        {"application",
         [&app](auto&) {
             auto delegate = std::make_shared<ApplicationDelegate>();
             app.setDelegate(delegate);
             app.setIdleTimerDisabled(true);
             app.setApplicationSupportsShakeToEdit(true);
             app.setURLOpener([](const std::string&) { return true; });
             app.setDeviceOrientation(InterfaceOrientation::LandscapeRight);
             std::make_shared<AlertView>("Alert", "", nullptr, "OK")->show();
             app.enterBackground();
         },
         [&app] {
             // An untouched application has no URL opener, so openURL refuses. Every setting the
             // change made, including the shown alert and the background state, must be back at
             // its start value.
             return !app.delegate() && !app.isIdleTimerDisabled() &&
                    !app.applicationSupportsShakeToEdit() && !app.openURL("https://a.example/") &&
                    app.deviceOrientation() == InterfaceOrientation::Portrait &&
                    app.visibleAlerts().empty() && !app.isInBackground() && app.windows().empty();
         }},
        {"background tasks",
         [](auto&) { BackgroundTasks::shared().beginBackgroundTaskWithExpirationHandler({}); },
         [] { return BackgroundTasks::shared().backgroundTaskCount() == 0; }},
        {"sound player", [](auto&) { SystemSound::setPlayer(std::make_shared<Silence>()); },
         [] { return SystemSound::player() == nullptr; }},
        {"location",
         [&location](auto&) {
             location.setSource(std::make_shared<Field>());
             location.setRate(50);
             location.setPosition(10, 20);
             location.setDenied(true);
             location.tick();
             location.setTickObserver([] {});
         },
         [&location] {
             // An untouched location service has no source, position or samples, and a rate of 20.
             return !location.source() && location.rate() == 20 && !location.position() &&
                    !location.isDenied() && !location.lastSample() && location.sampleCount() == 0;
         }},
        {"network",
         [](auto&) { ReachabilityService::setNetworkOverride(NetworkOverride::Offline); },
         [] { return ReachabilityService::networkOverride() == NetworkOverride::None; }},
        {"HTTP settings",
         [](const TempDirectory& dir) {
             TestCertificate certificate(dir.path());
             HTTPSettings::shared()
                 .addTrustedCertificateFile(certificate.certificatePath())
                 .value();
             HTTPSettings::shared().mapHost("a.example", 443, "127.0.0.1", 8443);
         },
         [] {
             auto snapshot = HTTPSettings::shared().snapshot();
             return !snapshot.trustBundle && snapshot.connectTo.empty();
         }},
        {"URL cache", [](auto&) { URLCache::shared().setMemoryCapacity(10); },
         [] {
             // The cache must be back at its default capacity and hold nothing.
             return URLCache::shared().memoryCapacity() == URLCache::kDefaultMemoryCapacity &&
                    URLCache::shared().currentMemoryUsage() == 0;
         }},
        {"store",
         [](auto&) {
             StoreCatalogue::shared().setProducts({{"1", "One", {}, "https://store.example/1"}});
             StoreCatalogue::shared().setSheetAvailable(false);
         },
         [] {
             // A fresh store lists no products and offers its sheet.
             return !StoreCatalogue::shared().product("1") &&
                    StoreCatalogue::shared().sheetAvailable();
         }},
        {"mail", [](auto&) { MailService::shared().removeAccount(); },
         [] { return MailService::shared().accountKind() == MailService::AccountKind::Outbox; }},
        {"device facts",
         [](auto&) {
             // Sets both a fixed address and an interface name, so the check can see both of them
             // cleared.
             DeviceFacts::configure({DeviceFacts::parseMacAddress("00:1a:2b:3c:4d:5e"), "x"});
         },
         [] {
             auto configuration = DeviceFacts::configuration();
             return !configuration.macAddress && configuration.macInterface.empty();
         }},
        {"cellular provider",
         [](auto&) {
             TelephonyNetworkInfo::setSubscriberCellularProvider(
                 Carrier{"Carrier", "gb", "234", "15"});
         },
         [] { return !TelephonyNetworkInfo::subscriberCellularProvider(); }},
    };
}

// Whatever one environment changed, the next one starts fresh.
TEST(PlatformEnvironment, EveryServiceStartsFreshInTheNextEnvironment) {
    TempDirectory dir;
    for (const ServiceCase& c : serviceCases()) {
        {
            // Each environment lives in its own block, because a second environment cannot be made
            // while the first exists, as OnlyOneAtATime shows.
            PlatformEnvironment environment;
            EXPECT_TRUE(c.isFresh()) << c.service << " is not fresh at the start";
            c.change(dir);
            // Confirms the change took effect, so the later freshness check cannot pass merely
            // because nothing happened.
            EXPECT_FALSE(c.isFresh()) << c.service << " did not change";
        }
        // Made after the first environment is destroyed; it is itself destroyed at the end of the
        // iteration, before the next service's first environment is made.
        PlatformEnvironment next;
        EXPECT_TRUE(c.isFresh()) << c.service << " kept the change of the previous environment";
    }
}

TEST(PlatformEnvironment, OnlyOneAtATime) {
    PlatformEnvironment environment;
    // Building a second environment while one exists throws.
    EXPECT_THROW(PlatformEnvironment second, InternalInconsistencyException);
}

TEST(PlatformEnvironment, InstallsTheAppInItsHomeAndSavesItsDefaultsWhenItEnds) {
    TempDirectory dir;
    // Declared outside the block, so the path is still known after the environment has ended.
    std::string preferences;
    {
        PlatformEnvironment environment;
        // installApp makes dir the device home, loads the bundle from the resources folder and
        // ties the standard defaults to the home's preferences file. A failure carries an error
        // whose description the assertion prints.
        auto installed =
            environment.installApp(dir.path(), sourceDir() + "/resources", "com.example.app");
        ASSERT_TRUE(installed) << installed.error().localizedDescription();
        DeviceHome home = DeviceHome::current();
        EXPECT_EQ(home.root(), dir.path());
        EXPECT_EQ(home.bundleIdentifier(), "com.example.app");
        // installApp must create each of these folders inside the home.
        for (const std::string& folder :
             {home.documentsDirectory(), home.cachesDirectory(), home.pasteboardsDirectory()})
            EXPECT_TRUE(FileManager::isDirectory(folder)) << folder;
        EXPECT_EQ(Bundle::main().bundleIdentifier(), "com.example.app");
        EXPECT_TRUE(Bundle::main().pathForResource("history", "plist"));
        preferences = home.preferencesFile();
        EXPECT_EQ(UserDefaults::standardUserDefaults().path(), preferences);
        // Set only in memory here; the end of the environment writes it out.
        UserDefaults::standardUserDefaults().setInteger(42, "answer");
    }
    // Read back from disk after the block, which proves the environment saved the defaults when it
    // ended.
    auto saved = PropertyList::readFile(preferences);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->find("answer")->asInt64(), 42);
}

TEST(PlatformEnvironment, AHomeThatCannotBeUsedIsReported) {
    TempDirectory dir;
    // The home path names a regular file, so installing there fails with the system's
    // not-a-directory message.
    writeTextFile(dir.file("file"), "not a folder");
    PlatformEnvironment environment;
    auto installed =
        environment.installApp(dir.file("file"), sourceDir() + "/resources", "com.example.app");
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().localizedDescription().find("Not a directory"), std::string::npos)
        << installed.error().localizedDescription();
}

TEST(PlatformEnvironment, RunsTheMainLoopOnTheChosenClock) {
    {
        // Manual time starts with the wall clock at 1000 seconds after the epoch and moves only
        // when advance is called.
        PlatformEnvironment environment(TimeSource::Manual, wallTimeSince1970(1000));
        EXPECT_EQ(RunLoop::main().wallNow(), wallTimeSince1970(1000));
        MonotonicTime start = RunLoop::main().monotonicNow();
        int fired = 0;
        auto timer = Timer::createRepeating(std::chrono::seconds(10), [&] { ++fired; });
        // 9.9 seconds leave the 10-second timer short of its first firing, and the next 0.1
        // seconds reach it. Both clocks have then moved by exactly 10 seconds, so the wall time is
        // 1010.
        environment.advance(Duration(9.9));
        EXPECT_EQ(fired, 0);
        environment.advance(Duration(0.1));
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(environment.manualClock().wallNow(), wallTimeSince1970(1010));
        EXPECT_EQ(environment.manualClock().monotonicNow() - start, std::chrono::seconds(10));
    }
    // After the manual environment has ended, a system environment reports the real wall clock,
    // far past the manual start, and has no manual clock to give.
    PlatformEnvironment system(TimeSource::System);
    EXPECT_GT(RunLoop::main().wallNow(), wallTimeSince1970(1'700'000'000.0));
    EXPECT_THROW(system.manualClock(), InternalInconsistencyException);
}

} // namespace
