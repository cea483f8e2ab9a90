#pragma once

#include "platform/environment/PlatformEnvironment.h"
#include "shell/Options.h"

#include <cstdio>
#include <memory>
#include <string>

namespace quillet {

namespace sandbox {
class Sandbox;
}

class AppDelegate;
class MagnetometerSource;
class ReadoutObserver;

// The simulated phone: a platform environment on the system's clock, set up from the options
// (home, bundle, defaults, network identity, sensors, position), with the app installed,
// launched and run on the main loop until stopped or until --run-for has passed. At exit the
// app is told it terminates and preferences are saved; the platform's services are torn down
// with the device. One device at a time, made and run on the main thread.
class Device {
public:
    // Sets up the platform environment; throws InternalInconsistencyException while another
    // one exists.
    explicit Device(Options options);
    ~Device();

    // Returns the process exit status; throws OptionError for a source that cannot be opened.
    int run();
    AppDelegate* app() const { return app_.get(); }

private:
    void configurePlatform();
    std::shared_ptr<MagnetometerSource> makeSource();
    // Prints the CSV header and a line per readout change; false when the output is closed.
    bool startHeadlessOutput();
    // Writes to stdout; when that fails, stops the run and answers false.
    bool writeOutput(const std::string& line);
    void startSandbox();
    void applySandboxModes();

    Options options_;
    PlatformEnvironment environment_;
    std::unique_ptr<sandbox::Sandbox> sandbox_;
    std::shared_ptr<AppDelegate> app_;
    std::shared_ptr<ReadoutObserver> headlessOutput_;
    MonotonicTime launchTime_;
    bool outputClosed_ = false;
};

} // namespace quillet
