/*
 * Builds the device profile that sandbox tests post to the ad server, and turns a profile into
 * JSON text. Tests can take a copy of goodProfile, add or erase members, and then pass it to
 * jsonText.
 */
#pragma once

#include "platform/foundation/Value.h"
#include "json/BCFCJSONSerializer.h"

#include <string>

namespace quillet::testing {

// A device profile as the ad client gathers it on a device with a network.
inline Dictionary goodProfile() {
    // Both ids are 40 repeats of one character, so they are the same from run to run.
    Dictionary identities{{"udid", Value(std::string(40, 'c'))},
                          {"mac_address", Value("00:1A:2B:3C:4D:5E")},
                          {"shared_udid", Value(std::string(40, 'a'))}};
    Dictionary device{{"identities", Value(std::move(identities))},
                      {"locale", Value("en")},
                      {"manufacturer", Value("Apple")},
                      {"model", Value("Linux")},
                      {"os_version", Value("10.0")},
                      {"connection_speed", Value("wifi")},
                      {"identifier_for_advertising", Value("F89364A1-C980-49B1-B404-A3B5EB24BF9D")},
                      {"identifier_for_vendor", Value("0C4B2D9E-5F1A-4E7B-8A3C-1D2E3F4A5B6C")},
                      {"limit_ad_tracking", Value("false")}};
    return Dictionary{
        {"sdk", Value(Dictionary{{"version", Value("4.6.2")}, {"name", Value("ios")}})},
        {"app",
         Value(Dictionary{{"app_version", Value("1.0.0")}, {"release_mode", Value("true")}})},
        {"device", Value(std::move(device))}};
}

// The JSON text of `profile`, its members in their order.
inline std::string jsonText(const Dictionary& profile) {
    // The error out-parameter is null, so a failure is not reported here. Log checks that look for
    // "body":{"sdk": depend on sdk being the first member written.
    auto bytes = BCFCJSONSerializer::serializer().serializeObjectError(Value(profile), nullptr);
    return std::string(bytes->begin(), bytes->end());
}

} // namespace quillet::testing
