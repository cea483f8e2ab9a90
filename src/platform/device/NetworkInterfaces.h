#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// A Linux network interface as the kernel reports it.
struct SystemInterface {
    unsigned index = 0;
    std::string name;
    Bytes address;                   // link-level (hardware) address; empty when it has none
    unsigned short hardwareType = 0; // ARPHRD_* value
    bool up = false;
    bool loopback = false;
};

// Reads the host's interfaces and picks the device's primary one. Stateless; safe from any
// thread.
class NetworkInterfaces {
public:
    // Every interface with a link-level address (getifaddrs, AF_PACKET), in the kernel's order.
    static std::vector<SystemInterface> systemInterfaces();
    // The text of /proc/net/route, or empty when it cannot be read.
    static std::string routeTable();

    // The interface of the IPv4 default route (destination and mask 0, route up) in the text
    // of /proc/net/route; the one with the lowest metric when there are several.
    static std::optional<std::string> defaultRouteInterface(std::string_view routeTable);

    // The name of the primary interface: `requested` when not empty (whether it exists or not),
    // else the default route's interface when it is up and has a six-byte address, else the
    // first interface that is up, is not the loopback and has a six-byte address.
    static std::optional<std::string> primaryInterface(const std::vector<SystemInterface>& list,
                                                       std::string_view routeTable,
                                                       std::string_view requested);
};

} // namespace quillet
