#pragma once

#include "platform/reachability/ReachabilityFlags.h"
#include "platform/reachability/ReachabilityTarget.h"

#include <any>
#include <memory>
#include <string_view>

namespace quillet {

inline constexpr const char* kReachabilityChangedNotification =
    "kNetworkReachabilityChangedNotification";

enum NetworkStatus : int {
    NotReachable = 0,
    ReachableViaWiFi = 1,
    ReachableViaWWAN = 2,
};

// Answers whether the network can be reached and over which kind of link, and, once its
// notifier is started, posts kReachabilityChangedNotification (object: the monitor) through
// the default notification center on the main thread each time the watched target's flags
// change. Calling a monitor without a target is a programming error and throws
// InternalInconsistencyException. Made through the factories, which answer nullptr when the
// platform cannot make the target; a monitor belongs to the main thread.
class ZUDAdsReachability : public std::enable_shared_from_this<ZUDAdsReachability> {
public:
    static std::shared_ptr<ZUDAdsReachability> reachabilityWithHostName(std::string_view hostName);
    static std::shared_ptr<ZUDAdsReachability>
    reachabilityWithAddress(const SocketAddress& address);
    // Watches the IPv4 zero address: any route to the internet.
    static std::shared_ptr<ZUDAdsReachability> reachabilityForInternetConnection();
    // Watches the link-local network 169.254.0.0 and answers with the Wi-Fi rule.
    static std::shared_ptr<ZUDAdsReachability> reachabilityForLocalWiFi();

    // A monitor without a target (only misuse makes one).
    ZUDAdsReachability() = default;
    ~ZUDAdsReachability();
    ZUDAdsReachability(const ZUDAdsReachability&) = delete;
    ZUDAdsReachability& operator=(const ZUDAdsReachability&) = delete;

    bool startNotifier();
    void stopNotifier();
    NetworkStatus currentReachabilityStatus() const;
    bool connectionRequired() const;
    NetworkStatus localWiFiStatusForFlags(ReachabilityFlags flags) const;
    NetworkStatus networkStatusForFlags(ReachabilityFlags flags) const;

    bool localWiFiRef() const { return localWiFiRef_; }

private:
    bool localWiFiRef_ = false;
    std::shared_ptr<ReachabilityTarget> reachabilityRef_;
};

// The platform calls this when a monitor's flags change; `info` holds a
// std::weak_ptr<ZUDAdsReachability>.
void ReachabilityCallback(ReachabilityTarget& target, ReachabilityFlags flags,
                          const std::any& info);

} // namespace quillet
