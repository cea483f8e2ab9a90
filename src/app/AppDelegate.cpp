/*
 * Sets the process up at launch. The preference defaults are registered once per process.
 * applicationDidFinishLaunching then subscribes to the connect client's success and failure
 * notifications and starts the clients that the bundle's edition calls for. It copies the bundled
 * history template into the documents directory when the user has no copy yet, and shows the
 * window. The observer tokens stay in members for the delegate's lifetime. pathToUserCopyOfPlist
 * is set here, and the main screen reads it when it loads its history.
 */
#include "app/AppDelegate.h"

#include "app/ClientStartup.h"
#include "app/CorvaneViewController.h"
#include "app/Editions.h"
#include "app/Preferences.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"

#include <mutex>

namespace quillet {

void AppDelegate::initialize() {
    // std::call_once keeps the registration to a single run, even when several delegates are
    // constructed or initialize is called from more than one thread.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& defaults = UserDefaults::standardUserDefaults();
        // There are three groups: numeric settings with their named default values, on/off flags
        // that all start false, and the calibration offset with the rate-prompt counter.
        defaults.registerDefaults(
            {{prefs::kOffSetForThreshhold, Value(prefs::kDefaultOffSetForThreshhold)},
             {prefs::kReadingInterval, Value(prefs::kDefaultReadingInterval)}});
        defaults.registerDefaults({{prefs::kDidRateIt, Value(false)},
                                   {prefs::kSleepModeIs, Value(false)},
                                   {prefs::kThreshholdIs, Value(false)},
                                   {prefs::kReadAutoIs, Value(false)},
                                   {prefs::kAlarmIsOn, Value(false)},
                                   {prefs::kCalibrationIs, Value(false)}});
        defaults.registerDefaults(
            {{prefs::kCalibraionOffSet, Value(prefs::kDefaultCalibraionOffSet)},
             {prefs::kRateTheAppPlease, Value(prefs::kDefaultRateTheAppPlease)}});
    });
}

// Every construction goes through initialize, so the defaults are in place before this delegate's
// code reads any setting.
AppDelegate::AppDelegate() {
    initialize();
}

// A pointer dynamic_cast yields null on a type mismatch, so this returns null when there is no
// delegate or it is of another type; the main screen checks for that.
AppDelegate* AppDelegate::shared() {
    return dynamic_cast<AppDelegate*>(Application::shared().delegate());
}

void AppDelegate::applicationDidFinishLaunching() {
    auto& center = NotificationCenter::defaultCenter();
    // Both lambdas capture this, so the delegate must outlive the subscriptions kept in
    // connectSuccess_ and connectFail_.
    connectSuccess_ = center.observe("JXC_Connect_Success",
                                     [this](const Notification& n) { jxcConnectSuccess(n); });
    connectFail_ =
        center.observe("JXC_Connect_Failed", [this](const Notification& n) { jxcConnectFail(n); });

    // An unknown bundle identifier yields null, so no client is started, while the rest of launch
    // goes on.
    if (const Edition* edition = editionForBundleIdentifier(Bundle::main().bundleIdentifier()))
        startClients(*edition);

    Application::shared().setApplicationSupportsShakeToEdit(true);
    // Runs before the view controller's view is put in the window, so the path is already set when
    // the main screen loads its history from it.
    prepareHistoryFile();

    window->addSubview(viewController->view());
    window->makeKeyAndVisible();
}

void AppDelegate::startClients(const Edition& edition) {
    // Editions are matched by address against the three known objects, so only those exact
    // instances pick a branch. The main edition gets tracker, ad session and connect, the paid
    // edition only connect, and the free edition connect then tracker.
    if (&edition == &kMainEdition) {
        ClientStartup::startInstallTracker(edition);
        ClientStartup::startAdSession(edition);
        ClientStartup::requestConnect(edition);
    } else if (&edition == &kPaidEdition) {
        ClientStartup::requestConnect(edition);
    } else if (&edition == &kFreeEdition) {
        ClientStartup::requestConnect(edition);
        ClientStartup::startInstallTracker(edition);
    }
}

void AppDelegate::prepareHistoryFile() {
    pathToUserCopyOfPlist =
        FileManager::joinPath(DeviceHome::current().documentsDirectory(), "history.plist");
    // An existing user copy is kept as it is, so the template is copied only when the documents
    // directory has no history file.
    if (FileManager::fileExists(pathToUserCopyOfPlist)) return;
    auto templatePath = Bundle::main().pathForResource("history", "plist");
    // A missing template becomes an error value, so both ways of failing reach the same log line
    // below.
    Expected<void> copied = templatePath
                                ? FileManager::copyItem(*templatePath, pathToUserCopyOfPlist)
                                : Error::make("NSCocoaErrorDomain", 260,
                                              "The history template is not in the app bundle.");
    if (copied) return;
    // The app goes on without a history file; the main screen starts a fresh history.
    logLine("*** Assertion failure in -[AppDelegate applicationDidFinishLaunching:]: Failed to "
            "copy data with error message '%s'.",
            copied.error().localizedDescription().c_str());
}

// Both handlers only log; the notification's contents are ignored.
void AppDelegate::jxcConnectSuccess(const Notification&) {
    logLine("Jovex connect Succeeded");
}
void AppDelegate::jxcConnectFail(const Notification&) {
    logLine("Jovex connect Failed");
}

} // namespace quillet
