#pragma once

#include "platform/foundation/Expected.h"

#include <optional>
#include <string>

namespace quillet {

// The identifiers the device gives its apps. They are made at random the first time any app
// asks and kept in the device home ("<home>/DeviceIdentifiers.plist"), so every app and every
// later run of the device sees the same values; when several processes ask at once, the first
// file written wins and all of them answer its values. A file without "uniqueIdentifier"
// describes a device that offers no unique identifier, as later phone systems do. Safe from any
// thread.
struct DeviceIdentifiers {
    std::string advertisingIdentifier; // UUID text
    bool advertisingTrackingEnabled = true;
    std::string identifierForVendor; // UUID text
    // 40 lower-case hexadecimal digits; nullopt when the device offers none.
    std::optional<std::string> uniqueIdentifier;

    // The device's identifiers, or why the device home cannot hold them.
    static Expected<DeviceIdentifiers> current();
    // Changes the advertising-tracking setting (the user's choice in the device settings).
    static Expected<void> setAdvertisingTrackingEnabled(bool enabled);

    static std::string path();
};

} // namespace quillet
