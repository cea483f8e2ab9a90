/*
 * Sets up and tears down the process-wide services for one environment. The constructor claims the
 * single-environment flag, binds and drains the main loop, resets every service, and only then
 * applies this configuration's clock, log echo and device identity. The destructor drains and
 * resets again before releasing the flag. The constructor and destructor share resetServices, so
 * setup and teardown leave the services in the same state.
 */
#include "platform/environment/PlatformEnvironment.h"

#include "platform/device/TelephonyNetworkInfo.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/lifecycle/BackgroundTasks.h"
#include "platform/location/LocationService.h"
#include "platform/mail/MailService.h"
#include "platform/media/SystemSound.h"
#include "platform/net/HTTPSettings.h"
#include "platform/net/URLCache.h"
#include "platform/reachability/ReachabilityService.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Application.h"

#include <atomic>

namespace quillet {

namespace {
// exchange in the constructor reads and sets this flag in one step, so two environments cannot
// both see it clear.
std::atomic<bool> environmentExists{false};
} // namespace

PlatformEnvironment::PlatformEnvironment(TimeSource time, WallTime manualStart)
    : PlatformEnvironment(Configuration{time, manualStart, LogEcho::Off, {}}) {}

PlatformEnvironment::PlatformEnvironment(Configuration configuration)
    : configuration_(std::move(configuration)) {
    // The flag stays set in this case because it belongs to the environment that already exists.
    if (environmentExists.exchange(true))
        throw InternalInconsistencyException("A platform environment exists already");
    RunLoop& loop = RunLoop::main();
    loop.bindToCurrentThread();
    // What threads of an earlier environment posted since it ended runs now, before this one
    // is set up, not in the middle of its first test.
    loop.drainTasks();
    resetServices();
    // The manual clock is installed after resetServices, which puts a SystemClock on the loop.
    if (configuration_.time == TimeSource::Manual) {
        manualClock_ = std::make_shared<ManualClock>(configuration_.manualStart);
        loop.setClock(manualClock_);
    }
    Log::shared().setEchoToStderr(configuration_.log == LogEcho::Stderr);
    // This must follow resetServices, which configures an empty device identity.
    DeviceFacts::configure(configuration_.device);
}

PlatformEnvironment::~PlatformEnvironment() {
    // Tasks posted during the environment's life run here while its services are still configured
    // as they were.
    RunLoop::main().drainTasks();
    resetServices();
    // Cleared only after the reset, so a new environment always starts from services that have
    // already been reset.
    environmentExists = false;
}

void PlatformEnvironment::resetServices() {
    // The app's objects go first, while the platform is still as they knew it; what they do
    // on the way out reaches the services that are reset next.
    Application::shared().reset();
    BackgroundTasks::shared().reset();
    // This drain runs what the application and background tasks posted while resetting, before the
    // services they may use are reset.
    RunLoop::main().drainTasks();
    // The standard defaults save to the home the app was installed in.
    UserDefaults::configureStandard("");
    DeviceHome::configure(DeviceHome::defaultRoot(), "");
    Bundle::configureMain("");
    RunLoop::main().setClock(std::make_shared<SystemClock>());
    Log::shared().reset();
    SystemSound::setPlayer(nullptr);
    LocationService::shared().reset();
    ReachabilityService::setNetworkOverride(NetworkOverride::None);
    auto& settings = HTTPSettings::shared();
    settings.removeAllTrustedCertificates();
    settings.removeAllHostMappings();
    auto& cache = URLCache::shared();
    cache.removeAllCachedResponses();
    cache.setMemoryCapacity(URLCache::kDefaultMemoryCapacity);
    cache.setClock(std::make_shared<SystemClock>());
    auto& store = StoreCatalogue::shared();
    store.setProducts({});
    store.setSheetAvailable(true);
    MailService::shared().setOutboxAccount();
    DeviceFacts::configure({});
    TelephonyNetworkInfo::setSubscriberCellularProvider(std::nullopt);
}

Expected<void> PlatformEnvironment::installApp(const std::string& home,
                                               const std::string& bundlePath,
                                               const std::string& bundleIdentifier) {
    DeviceHome::configure(home, bundleIdentifier);
    DeviceHome device = DeviceHome::current();
    Expected<void> usable = device.createDirectories();
    // canWrite is checked only when the folders were made, so the first failure is the one
    // returned.
    if (usable) usable = device.canWrite();
    // The bundle and defaults are configured even when the home is unusable, and the error is
    // returned afterwards.
    Bundle::configureMain(bundlePath, bundleIdentifier);
    UserDefaults::configureStandard(device.preferencesFile());
    return usable;
}

ManualClock& PlatformEnvironment::manualClock() const {
    if (!manualClock_)
        throw InternalInconsistencyException("The platform environment runs on the system clock");
    return *manualClock_;
}

void PlatformEnvironment::advance(Duration by) {
    // Called only for its exception, so advancing on the system clock throws before the run loop
    // moves.
    manualClock();
    RunLoop::main().advance(by);
}

} // namespace quillet
