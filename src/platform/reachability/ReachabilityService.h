#pragma once

#include "platform/reachability/ReachabilityFlags.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quillet {

class ReachabilityTarget;

// What the device simulator makes the network look like.
enum class NetworkOverride {
    None,     // the host's real routing state
    WiFi,     // every target reachable over a non-cellular link
    Cellular, // every target reachable over the cellular link only
    Offline,  // nothing reachable
};

// The device's reachability service: answers the flags of a target from the Linux routing
// table, or from the simulator override when one is set, and tells scheduled targets when the
// answer may have changed. A background thread listens to the kernel's route and link changes;
// each change (and each new override) is handed to every scheduled target on its run loop.
// A singleton, never destroyed; safe from any thread.
class ReachabilityService {
public:
    static ReachabilityService& shared();

    static void setNetworkOverride(NetworkOverride networkOverride);
    static NetworkOverride networkOverride();

    // The flags for `address` now; nullopt when they cannot be read.
    std::optional<ReachabilityFlags> flagsForAddress(const SocketAddress& address) const;

    // The override's flags for `address` (nullopt for NetworkOverride::None): WiFi gives
    // Reachable, plus IsDirect for a link-local (169.254/16) address; Cellular gives Reachable
    // and IsWWAN; Offline gives none.
    static std::optional<ReachabilityFlags> overrideFlags(NetworkOverride networkOverride,
                                                          const SocketAddress& address);

private:
    friend class ReachabilityTarget;
    ReachabilityService() = default;

    void add(const std::shared_ptr<ReachabilityTarget>& target);
    void remove(const ReachabilityTarget* target);
    // Hands a possible change to every scheduled target.
    void changed();
    void startListening();
    void listen(int fd);

    mutable std::mutex mutex_;
    NetworkOverride override_ = NetworkOverride::None;
    std::vector<std::weak_ptr<ReachabilityTarget>> scheduled_;
    bool listening_ = false;
};

} // namespace quillet
