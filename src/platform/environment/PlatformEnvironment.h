#pragma once

#include "platform/device/DeviceFacts.h"
#include "platform/foundation/Expected.h"
#include "platform/foundation/RunLoop.h"

#include <memory>
#include <string>

namespace quillet {

// Where the main run loop's time comes from.
enum class TimeSource {
    System, // the system's clock: timers wait in real time (the device)
    Manual, // a manual clock that moves only when advanced (tests)
};

// Whether the developer log also goes to stderr; it always keeps its lines for the screen.
enum class LogEcho { Stderr, Off };

// The platform's process-wide services, set up for one device and torn down again: the main
// run loop bound to the calling thread with its clock, the developer log, the device home, the
// app bundle and the standard defaults, the application and its background tasks, the sound
// player, the location service, the network (trusted certificates, host mappings, the URL
// cache, the simulated network), the store catalogue, the mail account and the device's
// network identity and cellular provider. Making one puts every service into the state of a
// freshly started process; destroying it runs the posted tasks, saves the defaults and puts
// every service back the same way, so that each test gets a device of its own. What the code
// registers once per process (registered defaults, interface classes, notification observers of
// live objects) stays. The shell's device and every test fixture build on it.
//
// One environment at a time (a second is an InternalInconsistencyException); made, used and
// destroyed on the thread that runs the main loop. The services themselves are never
// destroyed, so threads that outlive an environment still reach valid objects.
class PlatformEnvironment {
public:
    // Where a manual clock's wall time starts unless told otherwise.
    static constexpr WallTime kManualStart = ManualClock::kDefaultStart;

    struct Configuration {
        TimeSource time = TimeSource::Manual;
        WallTime manualStart = kManualStart;
        LogEcho log = LogEcho::Off;
        // The device's network identity: a fixed hardware address, the host interface.
        DeviceConfiguration device;
    };

    // A quiet log and the host's network identity.
    explicit PlatformEnvironment(TimeSource time = TimeSource::Manual,
                                 WallTime manualStart = kManualStart);
    explicit PlatformEnvironment(Configuration configuration);
    ~PlatformEnvironment();
    PlatformEnvironment(const PlatformEnvironment&) = delete;
    PlatformEnvironment& operator=(const PlatformEnvironment&) = delete;

    // Installs an app on the device: the device home at `home` with the container of
    // `bundleIdentifier` (its folders made), the bundle at `bundlePath` under that identifier,
    // and the standard defaults on the container's preferences file. Fails when the home's
    // folders cannot be made or take no new files (a device refuses such a home), saying why;
    // the app is installed all the same. Installing again replaces the app.
    Expected<void> installApp(const std::string& home, const std::string& bundlePath,
                              const std::string& bundleIdentifier);

    // The manual clock; an InternalInconsistencyException with the system's clock.
    ManualClock& manualClock() const;
    // Moves the manual clock on, firing the due timers in order (RunLoop::advance).
    void advance(Duration by);

private:
    // Every service as a freshly started process has it.
    void resetServices();

    Configuration configuration_;
    std::shared_ptr<ManualClock> manualClock_;
};

} // namespace quillet
