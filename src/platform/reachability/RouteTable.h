#pragma once

#include "platform/reachability/ReachabilityFlags.h"

#include <optional>

namespace quillet {

// Asks the Linux routing table (rtnetlink) how a destination would be reached. Stateless; safe
// from any thread.
class RouteTable {
public:
    // The flags for a destination: Reachable when the kernel has a route to it (for the
    // unspecified address, when a default route exists), IsDirect when that route needs no
    // gateway, IsLocalAddress for the device's own addresses, IsWWAN when it leaves through a
    // cellular interface (named "wwan..."). nullopt when the routing table cannot be asked.
    static std::optional<ReachabilityFlags> flagsForAddress(const SocketAddress& address);

    static bool isCellularInterfaceName(const char* name);
};

} // namespace quillet
