#include "shell/Device.h"

#include "app/AppDelegate.h"
#include "app/CorvaneViewController.h"
#include "app/Editions.h"
#include "app/MainInterface.h"
#include "identity/IdentifierReport.h"
#include "platform/device/DeviceFacts.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/location/LocationService.h"
#include "platform/media/SystemSound.h"
#include "platform/net/HTTPSettings.h"
#include "platform/store/StoreCatalogue.h"
#include "platform/ui/Application.h"
#include "sandbox/AdCreatives.h"
#include "sandbox/Sandbox.h"
#include "shell/sensors/IioMagnetometer.h"
#include "shell/sensors/ReplaySource.h"
#include "shell/sensors/SimulatedField.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <thread>

namespace quillet {

namespace {
// Counts the sounds a device without a screen would have played, and logs each.
class CountingSoundPlayer final : public SoundPlayer {
public:
    void play(const std::string& file) override {
        ++counts_[file];
        logLine("Sound played: %s", file.c_str());
    }

private:
    std::map<std::string, int> counts_;
};

// Stops the main loop on SIGINT or SIGTERM so that the app ends normally and saves.
void watchForStopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signal = 0;
        sigwait(&set, &signal);
        RunLoop::main().post([] { RunLoop::main().stop(); });
    }).detach();
}

// The host and port of an absolute http or https URL.
struct HostAndPort {
    std::string host;
    int port = 0;
};
HostAndPort hostAndPort(std::string_view url) {
    bool https = url.starts_with("https://");
    url.remove_prefix(url.find("://") + 3);
    std::string_view authority = url.substr(0, url.find('/'));
    auto colon = authority.rfind(':');
    if (colon == std::string_view::npos) return {std::string(authority), https ? 443 : 80};
    return {std::string(authority.substr(0, colon)),
            std::stoi(std::string(authority.substr(colon + 1)))};
}

const Edition* const kEditions[] = {&kMainEdition, &kPaidEdition, &kFreeEdition};

// The hardware address the device presents as its primary interface; none without one.
std::optional<std::array<std::uint8_t, 6>> primaryMacAddress() {
    auto addresses = DeviceFacts::interfaceAddresses();
    if (!addresses) return std::nullopt;
    for (const InterfaceAddress& entry : *addresses) {
        if (entry.name != DeviceFacts::kPrimaryInterfaceName ||
            entry.family != DeviceFacts::kLinkLevelFamily || entry.address.size() != 6)
            continue;
        std::array<std::uint8_t, 6> mac;
        std::copy(entry.address.begin(), entry.address.end(), mac.begin());
        return mac;
    }
    return std::nullopt;
}
} // namespace

Device::Device(Options options)
    : options_(std::move(options)), environment_({TimeSource::System,
                                                  PlatformEnvironment::kManualStart,
                                                  LogEcho::Stderr,
                                                  {options_.macAddress, options_.macInterface}}) {}
Device::~Device() = default;

std::shared_ptr<MagnetometerSource> Device::makeSource() {
    struct Maker {
        std::shared_ptr<MagnetometerSource> operator()(const SimulatedSensor&) const {
            return std::make_shared<SimulatedField>();
        }
        std::shared_ptr<MagnetometerSource> operator()(const ReplaySensor& replay) const {
            try {
                return std::make_shared<ReplaySource>(ReplaySource::fromFile(replay.path));
            } catch (const ReplayError& e) {
                throw OptionError(e.what());
            }
        }
        std::shared_ptr<MagnetometerSource> operator()(const IioSensor& iio) const {
            std::shared_ptr<MagnetometerSource> found =
                IioMagnetometer::find(iio.name.value_or(""));
            if (!found)
                logLine("No IIO magnetometer%s found: the device has no compass",
                        iio.name ? (" named " + *iio.name).c_str() : "");
            return found;
        }
        std::shared_ptr<MagnetometerSource> operator()(const NoSensor&) const { return nullptr; }
    };
    return std::visit(Maker{}, options_.sensor);
}

void Device::configurePlatform() {
    std::string bundleDir = options_.bundle.empty() ? QUILLET_BUNDLE_DIR : options_.bundle;
    std::string home = options_.home.empty() ? DeviceHome::defaultRoot() : options_.home;
    // A home that cannot be created or written would lose every reading and setting.
    if (auto installed = environment_.installApp(home, bundleDir, options_.bundleIdentifier());
        !installed)
        throw OptionError("the device home \"" + home +
                          "\" cannot be used: " + installed.error().localizedDescription());
    if (!options_.trustCertificate.empty()) {
        auto trusted = HTTPSettings::shared().addTrustedCertificateFile(options_.trustCertificate);
        if (!trusted)
            throw OptionError("--trust-cert " + options_.trustCertificate + ": " +
                              trusted.error().localizedDescription());
    }
    if (options_.sandbox) startSandbox();
    for (const Options::HostMapping& mapping : options_.hostMappings) {
        HTTPSettings::shared().mapHost(mapping.host, HTTPSettings::kAnyPort, mapping.address,
                                       mapping.port);
        logLine("Requests for %s go to %s:%d", mapping.host.c_str(), mapping.address.c_str(),
                mapping.port);
    }

    auto& location = LocationService::shared();
    location.setRate(options_.rate);
    location.setSource(makeSource());
    location.setPosition(options_.latitude, options_.longitude);
    if (options_.headless) SystemSound::setPlayer(std::make_shared<CountingSoundPlayer>());
}

namespace {
// Every address the sandbox answers, with the port of the server that answers it: the one list
// of sandbox hosts. The certificate is made for the https ones, and each is mapped to its
// server.
struct SandboxRoute {
    std::string url;
    int (*port)(sandbox::Sandbox&);
};
std::vector<SandboxRoute> sandboxRoutes() {
    auto jovex = [](sandbox::Sandbox& box) { return box.jovex().port(); };
    auto ar = [](sandbox::Sandbox& box) { return box.ar().port(); };
    auto ads = [](sandbox::Sandbox& box) { return box.pavo().adPort(); };
    auto web = [](sandbox::Sandbox& box) { return box.pavo().webPort(); };
    std::vector<SandboxRoute> routes;
    for (const Edition* edition : kEditions) {
        routes.push_back({std::string(edition->jovexBaseURL), jovex});
        routes.push_back({std::string(edition->jovexSecondaryBaseURL), jovex});
        routes.push_back({std::string(edition->arReportURL), ar});
    }
    routes.push_back({"http://" + std::string(sandbox::kPavoAdHost), ads});
    routes.push_back({"https://" + std::string(sandbox::kPavoWebHost), web});
    routes.push_back({"https://" + std::string(sandbox::kStoreHost), web});
    return routes;
}
} // namespace

// The sandbox servers serve every edition's clients; the compiled hosts are mapped to them,
// the sandbox's certificate goes into the device's trust store, and the store knows the
// products the sandbox's ads advertise.
void Device::startSandbox() {
    sandbox::SandboxConfiguration configuration;
    configuration.directory = FileManager::joinPath(DeviceHome::current().root(), "Sandbox");
    configuration.jovexDevice.macAddress = primaryMacAddress();
    for (const Edition* edition : kEditions) {
        configuration.jovexApplications.push_back(
            {std::string(edition->jovexAppId), std::string(edition->jovexSecretKey)});
        const auto& v = edition->arValues;
        if (v[0] != 0) configuration.arApplications.push_back({v[0], v[1], v[2], v[3], v[4]});
        if (!edition->pavoAppId.empty()) configuration.pavoAppIds.emplace_back(edition->pavoAppId);
    }
    const std::vector<SandboxRoute> routes = sandboxRoutes();
    for (const SandboxRoute& route : routes) {
        std::string host = hostAndPort(route.url).host;
        auto& names = configuration.tlsHostNames;
        if (route.url.starts_with("https://") &&
            std::find(names.begin(), names.end(), host) == names.end())
            names.push_back(host);
    }
    try {
        sandbox_ = std::make_unique<sandbox::Sandbox>(configuration);
    } catch (const std::exception& e) {
        throw OptionError(std::string("--sandbox: ") + e.what());
    }
    applySandboxModes();
    auto& settings = HTTPSettings::shared();
    if (auto trusted = settings.addTrustedCertificateFile(sandbox_->certificatePath()); !trusted)
        throw OptionError("--sandbox: " + trusted.error().localizedDescription());
    for (const SandboxRoute& route : routes) {
        HostAndPort from = hostAndPort(route.url);
        settings.mapHost(from.host, from.port, "127.0.0.1", route.port(*sandbox_));
    }

    std::vector<StoreProduct> products;
    for (const sandbox::SandboxProduct& product : sandbox::sandboxProducts()) {
        std::string icon = sandbox::AdCreatives::icon(product);
        products.push_back({std::string(product.itemIdentifier), std::string(product.name),
                            Bytes(icon.begin(), icon.end()), product.storeURL()});
    }
    StoreCatalogue::shared().setProducts(std::move(products));

    logLine("Sandbox: connect service on https://127.0.0.1:%d/, install reports on "
            "http://127.0.0.1:%d/, ad server on http://127.0.0.1:%d/, ad network web and store "
            "on https://127.0.0.1:%d/, request log %s",
            sandbox_->jovex().port(), sandbox_->ar().port(), sandbox_->pavo().adPort(),
            sandbox_->pavo().webPort(), sandbox_->logPath().c_str());
}

// The modes of --sandbox-config, then those of each --sandbox-mode.
void Device::applySandboxModes() {
    sandbox::SandboxModes modes;
    try {
        if (!options_.sandboxConfig.empty()) modes.setFromFile(options_.sandboxConfig);
        for (const auto& [name, value] : options_.sandboxModes)
            modes.set(name, value);
    } catch (const sandbox::SandboxModeError& e) {
        throw OptionError(std::string("--sandbox-config ") + e.what());
    }
    sandbox_->setModes(modes);
}

bool Device::writeOutput(const std::string& line) {
    if (outputClosed_) return false;
    if (std::fputs(line.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        // Whoever read the output has gone (quillet --headless | head): the run ends as any
        // run does, saving on the way out.
        outputClosed_ = true;
        logLine("Output closed: the device stops");
        RunLoop::main().stop();
        return false;
    }
    return true;
}

namespace {
std::string oneDecimal(double value) {
    char buffer[kReadoutTextSize];
    return std::string(readoutText(value, buffer));
}

// One CSV line per change of what the meter shows: the seconds since launch, then x, y, z and
// the magnitude as the screen shows them.
class CsvReadouts final : public ReadoutObserver {
public:
    using Write = std::function<void(const std::string&)>;
    CsvReadouts(MonotonicTime launchTime, Write write)
        : launchTime_(launchTime), write_(std::move(write)) {}

    void meterDidShowReadout(const Readout& readout) override {
        std::string line = oneDecimal(readout.x) + "," + oneDecimal(readout.y) + "," +
                           oneDecimal(readout.z) + "," + oneDecimal(readout.magnitude);
        if (line == last_) return;
        last_ = line;
        char time[32];
        Duration sinceLaunch = RunLoop::main().monotonicNow() - launchTime_;
        std::snprintf(time, sizeof time, "%.3f,", sinceLaunch.count());
        write_(time + line + "\n");
    }

private:
    MonotonicTime launchTime_;
    Write write_;
    std::string last_;
};
} // namespace

bool Device::startHeadlessOutput() {
    headlessOutput_ = std::make_shared<CsvReadouts>(
        launchTime_, [this](const std::string& line) { writeOutput(line); });
    app_->viewController->setReadoutObserver(headlessOutput_);
    return writeOutput("time,x,y,z,magnitude\n");
}

int Device::run() {
    // Writing to a closed pipe or past a file-size limit fails with an error the device handles,
    // instead of ending it before it has saved.
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    watchForStopSignals();
    configurePlatform();
    if (options_.printIdentifiers) {
        std::fflush(stdout);
        int status = printIdentifierReport(std::cout);
        // What the lookups created (the SharedUDID dictionary naming its slot) is kept, so the
        // next run reads it instead of publishing another slot.
        UserDefaults::standardUserDefaults().synchronize();
        return status;
    }
    launchTime_ = RunLoop::main().monotonicNow();

    app_ = loadMainInterface();
    auto& application = Application::shared();
    application.setDelegate(app_);
    app_->applicationDidFinishLaunching();
    app_->viewController->setVisible(true, false);
    application.didBecomeActive();
    // With the output closed before its first line there is nothing to run for.
    bool outputOpen = !options_.headless || startHeadlessOutput();
    if (outputOpen && options_.runFor) {
        RunLoop::main().runUntil(launchTime_ + Duration(*options_.runFor));
    } else if (outputOpen) {
        RunLoop::main().run();
    }

    application.willTerminate();
    UserDefaults::standardUserDefaults().synchronize();
    return 0;
}

} // namespace quillet
