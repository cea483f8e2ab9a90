#pragma once

#include "shell/sensors/SensorSource.h"

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// A command line the device cannot run; the message is one line naming the problem.
class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The device's options: where its home is, which edition is installed, where the field readings
// come from, and how the screen is shown.
struct Options {
    // Which edition is installed (its bundle identifier). None installs one that matches no
    // edition: no advertising or tracking client starts.
    enum class Edition { Main, Paid, Free, None };

    std::string home; // empty: the default device home
    Edition edition = Edition::Main;
    SensorSource sensor = SimulatedSensor{};
    double rate = 20;            // sensor readings per second
    double latitude = 51.476852; // the Royal Observatory, Greenwich
    double longitude = -0.000500;
    bool headless = false;
    std::optional<double> runFor; // seconds; run until stopped when absent
    std::string bundle;           // the app bundle folder; empty: the built-in one
    int port = 0;                 // screen server port; 0 picks a free one
    bool openBrowser = true;
    std::optional<std::array<std::uint8_t, 6>> macAddress; // a fixed MAC address for the device
    std::string macInterface; // the interface whose MAC address the device reports
    bool printIdentifiers = false;
    // Runs the connect, install-report and ad sandbox servers inside the device and points
    // the clients' hosts at them.
    bool sandbox = false;
    // How the sandbox servers answer: the modes of the JSON file `sandboxConfig`, then each
    // NAME=VALUE of `sandboxModes` in order (names and values checked while parsing).
    std::string sandboxConfig;
    std::vector<std::pair<std::string, std::string>> sandboxModes;
    std::string trustCertificate; // a certificate file the device's trust store takes in
    // Host names whose every request goes to a server on this machine instead.
    struct HostMapping {
        std::string host;    // lower case
        std::string address; // a loopback address: 127.x.y.z or [::1]
        int port;
    };
    std::vector<HostMapping> hostMappings;
    // The map's tile address template ({z}, {x}, {y}) for the standard map; "none" draws no
    // tiles, only the latitude and longitude grid.
    std::string mapTiles = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
    bool help = false;
    bool version = false;

    // Throws OptionError for an unknown option or a bad value.
    static Options parse(const std::vector<std::string>& arguments);
    static std::string usage();
    // The bundle identifier installed for the chosen edition.
    std::string bundleIdentifier() const;
};

} // namespace quillet
