/*
 * Wraps a platform reachability target in a monitor owned through shared_ptr. The factories make
 * the target and answer null when the platform cannot. startNotifier registers
 * ReachabilityCallback with a weak reference to the monitor and schedules the target on the main
 * run loop; the callback then turns each flag change into a notification. Status queries read the
 * target's current flags and classify them with the Wi-Fi rule for local Wi-Fi monitors and the
 * general rule otherwise. The destructor unschedules the target from the main run loop.
 */
#include "identity/ZUDAdsReachability.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace quillet {

// The info is checked for presence and then for type before use; either mismatch is a programming
// error and throws rather than posting for the wrong object.
void ReachabilityCallback(ReachabilityTarget&, ReachabilityFlags, const std::any& info) {
    if (!info.has_value())
        throw InternalInconsistencyException("info was NULL in ReachabilityCallback");
    // any_cast on a pointer answers null instead of throwing when info holds another type.
    const auto* monitor = std::any_cast<std::weak_ptr<ZUDAdsReachability>>(&info);
    if (!monitor)
        throw InternalInconsistencyException("info was wrong class in ReachabilityCallback");
    // A monitor released while the change was on its way has no one left to tell.
    if (auto self = monitor->lock())
        NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, self.get());
}

std::shared_ptr<ZUDAdsReachability>
ZUDAdsReachability::reachabilityWithHostName(std::string_view hostName) {
    auto target = ReachabilityTarget::createWithName(hostName);
    if (!target) return nullptr;
    // make_shared is what lets weak_from_this in startNotifier yield a live weak reference; a
    // monitor not owned by a shared_ptr would register an empty one.
    auto monitor = std::make_shared<ZUDAdsReachability>();
    monitor->reachabilityRef_ = std::move(target);
    return monitor;
}

std::shared_ptr<ZUDAdsReachability>
ZUDAdsReachability::reachabilityWithAddress(const SocketAddress& address) {
    auto target = ReachabilityTarget::createWithAddress(address);
    if (!target) return nullptr;
    auto monitor = std::make_shared<ZUDAdsReachability>();
    monitor->reachabilityRef_ = std::move(target);
    return monitor;
}

std::shared_ptr<ZUDAdsReachability> ZUDAdsReachability::reachabilityForInternetConnection() {
    return reachabilityWithAddress(SocketAddress::ipv4(0, 0, 0, 0));
}

std::shared_ptr<ZUDAdsReachability> ZUDAdsReachability::reachabilityForLocalWiFi() {
    auto monitor = reachabilityWithAddress(SocketAddress::ipv4(169, 254, 0, 0));
    // Only this factory sets the flag, and the flag is what makes currentReachabilityStatus use
    // localWiFiStatusForFlags.
    if (monitor) monitor->localWiFiRef_ = true;
    return monitor;
}

ZUDAdsReachability::~ZUDAdsReachability() {
    stopNotifier();
}

bool ZUDAdsReachability::startNotifier() {
    // The context carries a weak_ptr, so a registered callback never keeps the monitor alive.
    ReachabilityContext context{0, std::weak_ptr<ZUDAdsReachability>(weak_from_this())};
    // A monitor without a target answers false here, whereas the status queries throw.
    if (!reachabilityRef_ || !reachabilityRef_->setCallback(ReachabilityCallback, &context))
        return false;
    return reachabilityRef_->scheduleWithRunLoop(RunLoop::main());
}

void ZUDAdsReachability::stopNotifier() {
    if (reachabilityRef_) reachabilityRef_->unscheduleFromRunLoop(RunLoop::main());
}

NetworkStatus ZUDAdsReachability::localWiFiStatusForFlags(ReachabilityFlags flags) const {
    // Both bits are required: flags with Reachable set but no IsDirect answer NotReachable.
    bool reachableDirectly =
        (flags & kReachabilityFlagsReachable) && (flags & kReachabilityFlagsIsDirect);
    return reachableDirectly ? ReachableViaWiFi : NotReachable;
}

NetworkStatus ZUDAdsReachability::networkStatusForFlags(ReachabilityFlags flags) const {
    // Worked cases: Reachable alone gives Wi-Fi; Reachable with ConnectionRequired gives
    // NotReachable, unless OnTraffic or OnDemand is also set without InterventionRequired, which
    // gives Wi-Fi.
    if (!(flags & kReachabilityFlagsReachable)) return NotReachable;
    NetworkStatus status = NotReachable;
    if (!(flags & kReachabilityFlagsConnectionRequired)) status = ReachableViaWiFi;
    if ((flags & (kReachabilityFlagsConnectionOnDemand | kReachabilityFlagsConnectionOnTraffic)) &&
        !(flags & kReachabilityFlagsInterventionRequired))
        status = ReachableViaWiFi;
    // Tested last so that IsWWAN overrides any Wi-Fi result above.
    if (flags & kReachabilityFlagsIsWWAN) status = ReachableViaWWAN;
    return status;
}

NetworkStatus ZUDAdsReachability::currentReachabilityStatus() const {
    if (!reachabilityRef_)
        throw InternalInconsistencyException(
            "currentNetworkStatus called with NULL reachabilityRef");
    ReachabilityFlags flags = 0;
    // A failed flag read answers NotReachable rather than throwing.
    if (!reachabilityRef_->getFlags(flags)) return NotReachable;
    return localWiFiRef_ ? localWiFiStatusForFlags(flags) : networkStatusForFlags(flags);
}

bool ZUDAdsReachability::connectionRequired() const {
    if (!reachabilityRef_)
        throw InternalInconsistencyException("connectionRequired called with NULL reachabilityRef");
    ReachabilityFlags flags = 0;
    // A failed flag read answers false.
    if (!reachabilityRef_->getFlags(flags)) return false;
    return (flags & kReachabilityFlagsConnectionRequired) != 0;
}

} // namespace quillet
