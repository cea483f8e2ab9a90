#pragma once

#include "platform/foundation/Value.h"
#include "json/BCFCJSONSerializer.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// The ad device profile: what the ad client tells its server about the SDK, the application
// and the device, as the JSON body of every request. A profile is made afresh for each request;
// each of its parts is gathered in a fixed order and ends at the first value the device cannot
// give. It also writes a readable summary of the environment to the developer log.
//
// Lives in the ad client, not with the identifiers below it, because the SDK part and the
// testing mode come from the ad session. Main thread.
class PavoDeviceInfo {
public:
    PavoDeviceInfo() = default;

    // The profile as JSON text: "sdk", "app", "device" and, in testing modes 1 and 2,
    // "testing". Also kept in jsonUTF8EncodedString().
    std::string toPavoJsonEntity();
    const std::string& jsonUTF8EncodedString() const { return jsonUTF8EncodedString_; }

    // The parts of the profile.
    Dictionary sdkVersion() const;
    Dictionary appVersion() const;
    Dictionary identities() const;
    Dictionary device() const;
    std::optional<Dictionary> testingMode() const;

    // Writes the environment summary for the application ID, one "[Pavo] " line per fact.
    void printEnvironmentInformationWithAppID(const std::string& appID) const;

    static std::optional<std::string> getMacAddress();
    static std::optional<std::string> getUdid();
    // The hardware model identifier ("hw.machine").
    static std::string getModel();
    // "wifi" or "wwan"; nullopt without a network.
    static std::optional<std::string> getConnectionSpeed();
    // True unless a debugger is attached to the process.
    static bool isReleaseMode();

    // Whether the system version `version` is `minimum` or later, comparing the numbers of
    // their dotted parts ("10.0" is later than "6.0"; "6" is earlier than "6.0").
    static bool systemVersionIsAtLeast(std::string_view version, std::string_view minimum);

private:
    BCFCJSONSerializer jsonSerializer_;
    std::string jsonUTF8EncodedString_;
};

} // namespace quillet
