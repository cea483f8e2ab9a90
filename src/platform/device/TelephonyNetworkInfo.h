#pragma once

#include <optional>
#include <string>

namespace quillet {

// The subscriber's cellular service provider, as the SIM describes it.
struct Carrier {
    std::string carrierName;
    std::string isoCountryCode;    // "gb"
    std::string mobileCountryCode; // "234"
    std::string mobileNetworkCode; // "15"
    bool allowsVOIP = true;
};

// What the device knows of its cellular subscription. A device without a SIM (the default)
// has no provider; the shell or a test may install one. Safe from any thread.
class TelephonyNetworkInfo {
public:
    static std::optional<Carrier> subscriberCellularProvider();
    static void setSubscriberCellularProvider(std::optional<Carrier> carrier);
};

} // namespace quillet
