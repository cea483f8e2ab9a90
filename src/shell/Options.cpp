/*
 * Turns the command-line arguments into an Options value. Each value is checked as it is read, so
 * a bad one stops the program with a one-line OptionError before any device is set up.
 * Options::parse walks the arguments once, splitting the --name=value form itself and otherwise
 * taking the value from the next argument. Helpers in the unnamed namespace parse editions, finite
 * numbers and --map-host mappings. bundleIdentifier turns the chosen edition into the identifier
 * that is installed, and usage holds the help text.
 */
#include "shell/Options.h"

#include "app/Editions.h"
#include "platform/device/DeviceFacts.h"
#include "sandbox/SandboxModes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <charconv>
#include <cmath>
#include <netinet/in.h>

namespace quillet {

namespace {
// The spellings --edition accepts. An enum value added here also needs a case in bundleIdentifier,
// whose switch covers each Edition.
constexpr std::pair<std::string_view, Options::Edition> kEditionNames[] = {
    {"main", Options::Edition::Main},
    {"paid", Options::Edition::Paid},
    {"free", Options::Edition::Free},
    {"none", Options::Edition::None},
};

// Matches exactly and case-sensitively, so "Main" or " main" is rejected with the list of accepted
// names.
Options::Edition parseEdition(const std::string& text) {
    for (const auto& [name, edition] : kEditionNames)
        if (text == name) return edition;
    throw OptionError("--edition must be main, paid, free or none, not \"" + text + "\"");
}

// from_chars must consume the whole text and give a finite value. So "12abc", "", "+5", " 5",
// "inf" and "nan" all throw an error naming the option, while "1e3" gives 1000.
double parseDouble(const std::string& option, const std::string& text) {
    double v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || p != text.data() + text.size() || !std::isfinite(v))
        throw OptionError(option + " needs a number, not \"" + text + "\"");
    return v;
}

// Only letters, digits, dots and hyphens are allowed, and only the first character's position is
// restricted. So "a.b-c" and "a..b" pass, while ".a", "-a" and "a_b" fail.
bool isHostName(std::string_view name) {
    return !name.empty() && name.front() != '.' && name.front() != '-' &&
           std::ranges::all_of(name, [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '.' || c == '-';
           });
}

bool isLoopbackAddress(const std::string& address) {
    // The bracketed IPv6 form: "[::1]" is unwrapped to "::1" before parsing. "[]" is too short to
    // count and falls through to the IPv4 parse, which rejects it.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        in6_addr ipv6{};
        return inet_pton(AF_INET6, address.substr(1, address.size() - 2).c_str(), &ipv6) == 1 &&
               IN6_IS_ADDR_LOOPBACK(&ipv6);
    }
    in_addr ipv4{};
    return inet_pton(AF_INET, address.c_str(), &ipv4) == 1 && (ntohl(ipv4.s_addr) >> 24) == 127;
}

// NAME=ADDRESS:PORT, where ADDRESS is on this machine.
Options::HostMapping parseHostMapping(const std::string& text) {
    // Builds the error rather than throwing it, so each failing check can write "throw bad()" with
    // the same message.
    auto bad = [&] {
        return OptionError("--map-host needs NAME=127.0.0.1:PORT, not \"" + text + "\"");
    };
    auto eq = text.find('=');
    // The last colon is taken as the port separator, so an address such as "[::1]" keeps its own
    // colons: "x=[::1]:8080" gives address "[::1]" and port 8080.
    auto colon = text.rfind(':');
    // A colon found before the '=' means there is no port after the address, so the text is
    // rejected.
    if (eq == std::string::npos || colon == std::string::npos || colon < eq) throw bad();
    Options::HostMapping mapping{text.substr(0, eq), text.substr(eq + 1, colon - eq - 1), 0};
    std::string port = text.substr(colon + 1);
    // Parses straight into the int field. A value too large for int sets an error, and "80x"
    // leaves end short of the text's end; both are rejected below.
    auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), mapping.port);
    if (!isHostName(mapping.host) || mapping.address.empty() || error != std::errc() ||
        end != port.data() + port.size() || mapping.port < 1 || mapping.port > 65535)
        throw bad();
    // The loopback check runs only after the syntax checks pass, so a well-formed but non-local
    // address gets its own, more specific message.
    if (!isLoopbackAddress(mapping.address))
        throw OptionError("--map-host sends hosts to this machine only: \"" + mapping.address +
                          "\" is not a loopback address (127.0.0.1 or another 127.x.y.z, or "
                          "[::1])");
    // Lower-cased only after validation, as the HostMapping field promises: "Api.Test" is stored
    // as "api.test".
    std::ranges::transform(mapping.host, mapping.host.begin(),
                           [](unsigned char c) { return std::tolower(c); });
    return mapping;
}
} // namespace

// Later occurrences of an option overwrite earlier ones. The exceptions are --sandbox-mode and
// --map-host, which accumulate in order.
Options Options::parse(const std::vector<std::string>& arguments) {
    Options o;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        std::string arg = arguments[i];
        std::string value;
        bool hasValue = false;
        // Only arguments beginning with "--" are split at their first '='. "--rate=5" becomes
        // "--rate" with value "5", while "-h=1" stays whole and is reported as unknown. "--home="
        // yields an empty value, which is why several options check for empty text.
        if (auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasValue = true;
        }
        // Takes the following argument whatever it looks like, so "--home --headless" sets the
        // home to "--headless".
        auto next = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 >= arguments.size()) throw OptionError(arg + " needs a value");
            return arguments[++i];
        };
        // Flags reject an attached value such as "--headless=yes" instead of ignoring it.
        auto noValue = [&] {
            if (hasValue) throw OptionError(arg + " takes no value");
        };
        if (arg == "--home") {
            o.home = next();
            if (o.home.empty()) throw OptionError("--home needs a folder");
        } else if (arg == "--edition") {
            o.edition = parseEdition(next());
        } else if (arg == "--sensor") {
            std::string text = next();
            auto sensor = parseSensorSource(text);
            if (!sensor)
                throw OptionError(
                    "--sensor must be simulated, replay:FILE, iio, iio:NAME or none, not \"" +
                    text + "\"");
            o.sensor = std::move(*sensor);
        } else if (arg == "--rate") {
            o.rate = parseDouble(arg, next());
            // Accepts rates from just above 0 up to 1000 inclusive: 0 and -5 are rejected, and
            // 1000 is accepted.
            if (o.rate <= 0 || o.rate > 1000)
                throw OptionError("--rate must be above 0 and at most 1000");
        } else if (arg == "--location") {
            std::string v = next();
            // Splits at the first comma, so "1,2,3" fails when parseDouble reads "2,3" as the
            // longitude.
            auto comma = v.find(',');
            if (comma == std::string::npos)
                throw OptionError("--location needs LAT,LON, not \"" + v + "\"");
            o.latitude = parseDouble(arg, v.substr(0, comma));
            o.longitude = parseDouble(arg, v.substr(comma + 1));
            if (std::fabs(o.latitude) > 90 || std::fabs(o.longitude) > 180)
                throw OptionError(
                    "--location out of range: latitude within ±90, longitude within ±180");
        } else if (arg == "--headless") {
            noValue();
            o.headless = true;
        } else if (arg == "--run-for") {
            o.runFor = parseDouble(arg, next());
            // Zero is allowed: the run then lasts until launch time plus zero seconds.
            if (*o.runFor < 0) throw OptionError("--run-for must not be negative");
        } else if (arg == "--bundle") {
            o.bundle = next();
        } else if (arg == "--port") {
            // Read as a double and then required to be whole, so "8080.0" and "8e3" are accepted
            // as 8080 and 8000, while "80.5" is rejected.
            double p = parseDouble(arg, next());
            if (p < 0 || p > 65535 || p != std::floor(p))
                throw OptionError("--port must be 0 to 65535");
            o.port = static_cast<int>(p);
        } else if (arg == "--no-browser") {
            noValue();
            o.openBrowser = false;
        } else if (arg == "--mac") {
            std::string text = next();
            o.macAddress = DeviceFacts::parseMacAddress(text);
            if (!o.macAddress)
                throw OptionError(
                    "--mac needs six colon-separated hex pairs (00:1a:2b:3c:4d:5e), not \"" + text +
                    "\"");
        } else if (arg == "--mac-interface") {
            o.macInterface = next();
        } else if (arg == "--print-identifiers") {
            noValue();
            o.printIdentifiers = true;
        } else if (arg == "--sandbox") {
            noValue();
            o.sandbox = true;
        } else if (arg == "--sandbox-mode") {
            std::string setting = next();
            auto eq = setting.find('=');
            // A name is required ("=x" fails), but the value may be empty. It is passed on to
            // SandboxModes::set, which decides whether that is valid.
            if (eq == std::string::npos || eq == 0)
                throw OptionError("--sandbox-mode needs NAME=VALUE, not \"" + setting + "\"");
            std::string name = setting.substr(0, eq), modeValue = setting.substr(eq + 1);
            try {
                // A throwaway SandboxModes validates the name and value now, so a bad mode fails
                // on the command line. Device applies the stored pairs in order on top of the
                // config file later.
                sandbox::SandboxModes().set(name, modeValue);
            } catch (const sandbox::SandboxModeError& e) {
                throw OptionError("--sandbox-mode: " + std::string(e.what()));
            }
            o.sandboxModes.emplace_back(std::move(name), std::move(modeValue));
        } else if (arg == "--sandbox-config") {
            o.sandboxConfig = next();
            if (o.sandboxConfig.empty()) throw OptionError("--sandbox-config needs a file");
        } else if (arg == "--map-host") {
            o.hostMappings.push_back(parseHostMapping(next()));
        } else if (arg == "--trust-cert") {
            o.trustCertificate = next();
            if (o.trustCertificate.empty()) throw OptionError("--trust-cert needs a file");
        } else if (arg == "--map-tiles") {
            o.mapTiles = next();
            if (o.mapTiles.empty()) throw OptionError("--map-tiles needs a URL template or none");
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else {
            throw OptionError("unknown option \"" + arg + "\" (see --help)");
        }
    }
    // Checked after the loop so that --sandbox may come before or after the modes. When both mode
    // options are given without it, the message names --sandbox-config.
    if (!o.sandbox && (!o.sandboxModes.empty() || !o.sandboxConfig.empty()))
        throw OptionError(
            std::string(o.sandboxConfig.empty() ? "--sandbox-mode" : "--sandbox-config") +
            " needs --sandbox");
    return o;
}

// Main, Paid and Free take their identifiers from the matching edition constants. None gets a
// fixed identifier that matches none of them.
std::string Options::bundleIdentifier() const {
    switch (edition) {
    case Edition::Main:
        return std::string(kMainEdition.bundleIdentifier);
    case Edition::Paid:
        return std::string(kPaidEdition.bundleIdentifier);
    case Edition::Free:
        return std::string(kFreeEdition.bundleIdentifier);
    case Edition::None:
        return "com.ostrelapps.quillet.unlisted";
    }
    // Reached only for an Edition value outside the four enumerators, such as one produced by a
    // cast, and then gives an empty identifier.
    return {};
}

// The defaults stated here, such as rate 20, the Greenwich position and the tile template, repeat
// the member initializers in Options.h and must be changed together with them.
std::string Options::usage() {
    return R"(Usage: quillet [options]
Quillet, a magnetic-field meter, on a simulated phone shown in your browser.

  --home DIR             the device's home folder (default $XDG_DATA_HOME/quillet-device)
  --edition EDITION      main, paid, free or none (default main)
  --sensor SOURCE        simulated (default), replay:FILE (CSV t,x,y,z in s and µT, looping),
                         iio or iio:NAME (a Linux IIO magnetometer), none (no magnetometer)
  --rate HZ              sensor readings per second (default 20)
  --location LAT,LON     the device's position (default 51.476852,-0.000500, Greenwich)
  --headless             no screen: print "time,x,y,z,magnitude" CSV lines on stdout
  --run-for SECONDS      stop after this long
  --port N               screen server port (default 0: a free port)
  --no-browser           do not open the screen in a browser
  --mac XX:XX:XX:XX:XX:XX  a fixed MAC address for the device
  --mac-interface NAME   the network interface whose MAC address the device reports
  --print-identifiers    print the device identifiers and exit
  --sandbox              run the connect, install-report and ad sandbox servers on 127.0.0.1
                         and send the clients there (log: HOME/Sandbox/requests.jsonl)
  --sandbox-mode NAME=VALUE  how a sandbox server answers (repeatable): jovex.answer and
                         ar.answer (success, server-error, time-out, drop), jovex.delay,
                         ar.delay, pavo.session, pavo.install, pavo.fetch, pavo.product,
                         pavo.profile, pavo.delay (see the README)
  --sandbox-config FILE  the same modes from a JSON object {"NAME": VALUE, ...}; each
                         --sandbox-mode comes on top
  --map-host NAME=127.0.0.1:PORT  send every request for host NAME to a server on this
                         machine (repeatable; loopback addresses only; HTTPS needs
                         --trust-cert for that server's certificate)
  --trust-cert FILE      trust this certificate (PEM or DER), as an installed profile
  --bundle DIR           the app bundle folder (default: the built-in resources)
  --map-tiles URL        tile template of the standard map, with {z}, {x} and {y} (default
                         OpenStreetMap's https://tile.openstreetmap.org/{z}/{x}/{y}.png);
                         satellite and hybrid use Esri World Imagery (hybrid adds Esri's
                         boundaries and places); "none": no tiles, only a latitude and
                         longitude grid
  --help, --version
)";
}

} // namespace quillet
