#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet::sandbox {

// What the ad server finds in the device profile a request carries as its body.
struct ProfileCheckResult {
    std::optional<Value> body; // the body as JSON, when it is JSON
    // Why the body is not a device profile; empty when it is one.
    std::vector<std::string> problems;
};

// Checks `body` against the device profile's shape: the root object "sdk", "app", "device" and,
// optionally, "testing", in that order; in each object the members in the order they are
// gathered, where the gathering may end early (a shorter object) but never skips a member;
// every value a string of its form ("release_mode" "true" or "false", a MAC address in
// upper-case colon text, UUIDs for the advertising and vendor identifiers, which are "" on
// systems before 6.0, and so on). Problems name members by path: "device.identities.udid".
ProfileCheckResult checkPavoProfile(std::string_view body);

} // namespace quillet::sandbox
