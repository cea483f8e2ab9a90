/*
 * Implements the reachability singleton. Flags come from the simulator override when one is set,
 * otherwise from RouteTable. Targets are held weakly in scheduled_ through add and remove. The
 * first add starts a detached thread reading a netlink route socket. Every message it receives,
 * like every override change, runs changed(), which posts deliverChange to each live target's run
 * loop. mutex_ guards override_, scheduled_ and listening_, and it is released before any target's
 * mutex is taken.
 */
#include "platform/reachability/ReachabilityService.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/ReachabilityTarget.h"
#include "platform/reachability/RouteTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace quillet {

ReachabilityService& ReachabilityService::shared() {
    // The instance is never deleted, so the listener thread's `this` stays valid for the life of
    // the process.
    static ReachabilityService* service = new ReachabilityService(); // never destroyed
    return *service;
}

void ReachabilityService::setNetworkOverride(NetworkOverride networkOverride) {
    auto& service = shared();
    {
        std::lock_guard lock(service.mutex_);
        service.override_ = networkOverride;
    }
    // Called after the lock is released, because changed() takes mutex_ itself.
    service.changed();
}

NetworkOverride ReachabilityService::networkOverride() {
    auto& service = shared();
    std::lock_guard lock(service.mutex_);
    return service.override_;
}

std::optional<ReachabilityFlags> ReachabilityService::overrideFlags(NetworkOverride networkOverride,
                                                                    const SocketAddress& address) {
    switch (networkOverride) {
    case NetworkOverride::None:
        return std::nullopt;
    case NetworkOverride::WiFi: {
        bool linkLocal = address.family == kAddressFamilyInet && address.address[0] == 169 &&
                         address.address[1] == 254;
        return kReachabilityFlagsReachable | (linkLocal ? kReachabilityFlagsIsDirect : 0);
    }
    case NetworkOverride::Cellular:
        return kReachabilityFlagsReachable | kReachabilityFlagsIsWWAN;
    case NetworkOverride::Offline:
        // Offline answers 0 flags rather than nullopt, so flagsForAddress does not fall back to
        // the routing table.
        return ReachabilityFlags{0};
    }
    // Reached only for a value outside the enum's named cases.
    return std::nullopt;
}

std::optional<ReachabilityFlags>
ReachabilityService::flagsForAddress(const SocketAddress& address) const {
    if (auto flags = overrideFlags(networkOverride(), address)) return flags;
    return RouteTable::flagsForAddress(address);
}

void ReachabilityService::add(const std::shared_ptr<ReachabilityTarget>& target) {
    {
        std::lock_guard lock(mutex_);
        // Dead entries and any earlier entry for the same target are dropped, so a target is
        // listed at most once.
        std::erase_if(scheduled_, [&](const auto& weak) {
            auto live = weak.lock();
            return !live || live == target;
        });
        scheduled_.push_back(target);
    }
    // Every add calls this; only the first call gets past the listening_ check.
    startListening();
}

void ReachabilityService::remove(const ReachabilityTarget* target) {
    std::lock_guard lock(mutex_);
    std::erase_if(scheduled_, [&](const auto& weak) {
        auto live = weak.lock();
        // Matching by raw pointer needs no shared_ptr to the target; entries that no longer lock
        // are dropped as well.
        return !live || live.get() == target;
    });
}

void ReachabilityService::changed() {
    // Live targets are copied out under the service lock, so nothing is posted while it is held.
    // Each target's own mutex is taken only to read its loop_.
    std::vector<std::shared_ptr<ReachabilityTarget>> targets;
    {
        std::lock_guard lock(mutex_);
        for (const auto& weak : scheduled_)
            if (auto target = weak.lock()) targets.push_back(std::move(target));
    }
    for (const auto& target : targets) {
        RunLoop* loop;
        {
            std::lock_guard lock(target->mutex_);
            loop = target->loop_;
        }
        // A target with no run loop gets nothing.
        if (!loop) continue;
        // The posted step holds only a weak pointer, so a target released before its loop runs the
        // step is skipped.
        loop->post([weak = std::weak_ptr<ReachabilityTarget>(target)] {
            if (auto live = weak.lock()) live->deliverChange();
        });
    }
}

void ReachabilityService::startListening() {
    {
        std::lock_guard lock(mutex_);
        if (listening_) return;
        // listening_ stays true even when the socket below cannot be opened or bound, so a failed
        // start is never retried.
        listening_ = true;
    }
    int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Subscribes to link, route and address changes for both IPv4 and IPv6.
    local.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE | RTMGRP_IPV4_IFADDR |
                      RTMGRP_IPV6_IFADDR;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        logLine("Reachability: cannot watch the routing table: %s", std::strerror(errno));
        if (fd >= 0) close(fd);
        return;
    }
    // The service lives for the process, and so does its listener.
    std::thread([this, fd] { listen(fd); }).detach();
}

void ReachabilityService::listen(int fd) {
    // Messages are never parsed; each one received only signals a possible change.
    char buffer[8192];
    for (;;) {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        // Any error other than EINTR or ENOBUFS closes the socket and ends the thread. Both of
        // those fall through to changed(), as does every message received.
        if (n < 0 && errno != EINTR && errno != ENOBUFS) {
            logLine("Reachability: routing change listener stopped: %s", std::strerror(errno));
            close(fd);
            return;
        }
        // ENOBUFS means changes were dropped: treat it as a change too.
        changed();
    }
}

} // namespace quillet
