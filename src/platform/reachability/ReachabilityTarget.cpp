/*
 * Represents one watched destination. The factories build it from a host name or a socket address.
 * Flag reads go to the shared ReachabilityService, and scheduling registers the target with that
 * service, which later calls deliverChange. The mutex guards the callback, its info, the loop
 * pointer and the last reported flags; flag reads happen outside it.
 */
#include "platform/reachability/ReachabilityTarget.h"

#include "platform/foundation/RunLoop.h"
#include "platform/reachability/ReachabilityService.h"

#include <arpa/inet.h>
#include <cstring>

namespace quillet {

std::shared_ptr<ReachabilityTarget> ReachabilityTarget::createWithName(std::string_view hostName) {
    if (hostName.empty()) return nullptr;
    std::string name(hostName);
    // A numeric name is its own address. Any other name stands for the network at large (it is
    // not resolved here, which would block): it is reachable when a default route exists.
    SocketAddress address;
    in6_addr v6{};
    // A successful IPv4 parse writes straight into the address bytes and leaves the family as
    // constructed. IPv6 is tried only when that parse fails, and a name that is neither leaves the
    // address bytes untouched.
    if (inet_pton(AF_INET, name.c_str(), address.address.data()) != 1) {
        if (inet_pton(AF_INET6, name.c_str(), &v6) == 1) {
            address.family = kAddressFamilyInet6;
            address.length = 28;
            std::memcpy(address.address.data(), &v6, sizeof v6);
        }
    }
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(address, std::move(name)));
}

std::shared_ptr<ReachabilityTarget>
ReachabilityTarget::createWithAddress(const SocketAddress& address) {
    if (address.family != kAddressFamilyInet && address.family != kAddressFamilyInet6)
        return nullptr;
    return std::shared_ptr<ReachabilityTarget>(new ReachabilityTarget(address, ""));
}

ReachabilityTarget::ReachabilityTarget(SocketAddress address, std::string hostName)
    : address_(address), hostName_(std::move(hostName)) {}

ReachabilityTarget::~ReachabilityTarget() {
    ReachabilityService::shared().remove(this);
}

bool ReachabilityTarget::getFlags(ReachabilityFlags& flags) const {
    auto current = ReachabilityService::shared().flagsForAddress(address_);
    if (!current) return false;
    flags = *current;
    return true;
}

bool ReachabilityTarget::setCallback(ReachabilityCallBack callback,
                                     const ReachabilityContext* context) {
    // A wrong version leaves the callback and info unchanged; info is cleared when the callback is
    // null or no context is given.
    if (context && context->version != 0) return false;
    std::lock_guard lock(mutex_);
    callback_ = callback;
    info_ = callback && context ? context->info : std::any();
    return true;
}

bool ReachabilityTarget::scheduleWithRunLoop(RunLoop& loop) {
    ReachabilityFlags flags = 0;
    // The flags are read before the lock is taken, and this reading seeds lastFlags_ so that a
    // later delivery reports only a real change. A failed read leaves nullopt, so any later
    // reading counts as a change.
    bool read = getFlags(flags);
    {
        std::lock_guard lock(mutex_);
        if (loop_ && loop_ != &loop) return false;
        loop_ = &loop;
        lastFlags_ = read ? std::optional(flags) : std::nullopt;
    }
    ReachabilityService::shared().add(shared_from_this());
    return true;
}

bool ReachabilityTarget::unscheduleFromRunLoop(RunLoop& loop) {
    {
        std::lock_guard lock(mutex_);
        if (loop_ != &loop) return false;
        loop_ = nullptr;
    }
    ReachabilityService::shared().remove(this);
    return true;
}

void ReachabilityTarget::deliverChange() {
    ReachabilityFlags flags = 0;
    if (!getFlags(flags)) return;
    ReachabilityCallBack callback;
    std::any info;
    {
        std::lock_guard lock(mutex_);
        // The callback and info are copied under the lock and called after it is released. The
        // callback may therefore call setCallback or unscheduleFromRunLoop without deadlocking on
        // the non-recursive mutex.
        if (!loop_ || !callback_ || lastFlags_ == flags) return;
        lastFlags_ = flags;
        callback = callback_;
        info = info_;
    }
    callback(*this, flags, info);
}

} // namespace quillet
