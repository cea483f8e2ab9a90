/*
 * Tests how ZUDAdsReachability maps reachability flags to NetworkStatus, along with its factory
 * functions and its change notifier. Flag cases are checked on a plain monitor. Current status is
 * read in three ways: under ReachabilityService's simulated network override, from the real
 * routing table for loopback, and with the descriptor limit lowered to force a failed read. Calls
 * on a monitor without a target, and a callback given a missing or wrong info object, are expected
 * to throw InternalInconsistencyException with fixed messages. Change notifications arrive only
 * when the main run loop drains its tasks.
 */
#include "identity/ZUDAdsReachability.h"

#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/reachability/ReachabilityService.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

namespace quillet {
namespace {

// Short aliases keep each case in the flag tables below on one line.
constexpr ReachabilityFlags R = kReachabilityFlagsReachable;
constexpr ReachabilityFlags CR = kReachabilityFlagsConnectionRequired;
constexpr ReachabilityFlags CT = kReachabilityFlagsConnectionOnTraffic;
constexpr ReachabilityFlags IR = kReachabilityFlagsInterventionRequired;
constexpr ReachabilityFlags CD = kReachabilityFlagsConnectionOnDemand;
constexpr ReachabilityFlags D = kReachabilityFlagsIsDirect;
constexpr ReachabilityFlags W = kReachabilityFlagsIsWWAN;

class ZUDAdsReachabilityTest : public ::testing::Test {
protected:
    PlatformEnvironment environment{TimeSource::System};
};

TEST_F(ZUDAdsReachabilityTest, FlagValues) {
    // The bit values are pinned so that a change to the constants fails here, before it shows up
    // in the status tables.
    EXPECT_EQ(R, 0x2u);
    EXPECT_EQ(CR, 0x4u);
    EXPECT_EQ(CT, 0x8u);
    EXPECT_EQ(IR, 0x10u);
    EXPECT_EQ(CD, 0x20u);
    EXPECT_EQ(D, 0x20000u);
    EXPECT_EQ(W, 0x40000u);
}

TEST_F(ZUDAdsReachabilityTest, NetworkStatusForFlags) {
    // Without R the status is NotReachable, whatever else is set. R alone, or R without CR, gives
    // Wi-Fi. With CR, Wi-Fi needs CT or CD and no IR. R with W gives WWAN whatever else is set, so
    // R|W|CR|IR is still WWAN.
    struct Case {
        ReachabilityFlags flags;
        NetworkStatus status;
    } cases[] = {
        {0, NotReachable},
        {R, ReachableViaWiFi},
        {R | CR, NotReachable},
        {R | CR | CT, ReachableViaWiFi},
        {R | CR | CT | IR, NotReachable},
        {R | CR | CD, ReachableViaWiFi},
        {R | CR | CD | IR, NotReachable},
        {R | CT | IR, ReachableViaWiFi}, // no connection required: Wi-Fi whatever else is set
        {R | W | CR, ReachableViaWWAN},
        {R | W, ReachableViaWWAN},
        {R | W | CR | IR, ReachableViaWWAN},
        {W, NotReachable},
        {CR | CT | CD | D, NotReachable},
        {R | D, ReachableViaWiFi},
    };
    ZUDAdsReachability monitor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(monitor.networkStatusForFlags(c.flags), c.status);
    }
}

TEST_F(ZUDAdsReachabilityTest, LocalWiFiStatusForFlags) {
    // Local Wi-Fi needs both R and D. No other flag, not even W or CR, changes the answer.
    struct Case {
        ReachabilityFlags flags;
        NetworkStatus status;
    } cases[] = {
        {R | D, ReachableViaWiFi},
        {R, NotReachable},
        {D, NotReachable},
        {0, NotReachable},
        {R | D | W, ReachableViaWiFi},
        {R | D | CR, ReachableViaWiFi},
    };
    ZUDAdsReachability monitor;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(monitor.localWiFiStatusForFlags(c.flags), c.status);
    }
}

TEST_F(ZUDAdsReachabilityTest, CurrentStatusUnderEachSimulatedNetwork) {
    auto internet = ZUDAdsReachability::reachabilityForInternetConnection();
    auto wifi = ZUDAdsReachability::reachabilityForLocalWiFi();
    ASSERT_TRUE(internet && wifi);
    // localWiFiRef marks the Wi-Fi monitor; the internet monitor has none.
    EXPECT_FALSE(internet->localWiFiRef());
    EXPECT_TRUE(wifi->localWiFiRef());
    // Only the Wi-Fi override makes both monitors report Wi-Fi. Under the cellular override the
    // internet monitor reports WWAN and the Wi-Fi monitor reports NotReachable.
    struct Case {
        NetworkOverride networkOverride;
        NetworkStatus internet;
        NetworkStatus wifi;
    } cases[] = {
        {NetworkOverride::WiFi, ReachableViaWiFi, ReachableViaWiFi},
        {NetworkOverride::Cellular, ReachableViaWWAN, NotReachable},
        {NetworkOverride::Offline, NotReachable, NotReachable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.networkOverride));
        ReachabilityService::setNetworkOverride(c.networkOverride);
        EXPECT_EQ(internet->currentReachabilityStatus(), c.internet);
        EXPECT_EQ(wifi->currentReachabilityStatus(), c.wifi);
        // connectionRequired stays false under every override.
        EXPECT_FALSE(internet->connectionRequired());
    }
}

TEST_F(ZUDAdsReachabilityTest, HostNameMonitorFollowsTheRealRoutingTable) {
    auto loopback = ZUDAdsReachability::reachabilityWithHostName("127.0.0.1");
    ASSERT_TRUE(loopback);
    // Loopback is expected to read as Wi-Fi, while an empty host name gives no monitor at all.
    EXPECT_EQ(loopback->currentReachabilityStatus(), ReachableViaWiFi);
    EXPECT_EQ(ZUDAdsReachability::reachabilityWithHostName(""), nullptr);
}

// With no file descriptor left, the routing table cannot be asked: a failed read.
TEST_F(ZUDAdsReachabilityTest, FailedFlagReadIsNotReachableAndNeedsNoConnection) {
    auto loopback = ZUDAdsReachability::reachabilityWithAddress(SocketAddress::ipv4(127, 0, 0, 1));
    ASSERT_TRUE(loopback);
    // The monitor must work before the limit is lowered, so the later NotReachable can come only
    // from the limit.
    ASSERT_EQ(loopback->currentReachabilityStatus(), ReachableViaWiFi);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // dup returns the lowest free descriptor, so every number below it is in use. Setting the soft
    // limit to that number leaves no descriptor that can be opened. For example, if 0 to 5 are
    // open, dup gives 6, and a limit of 6 allows no new descriptor.
    int lowestFree = dup(0);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit exhausted = saved;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    NetworkStatus status = loopback->currentReachabilityStatus();
    bool required = loopback->connectionRequired();
    // The limit is restored right after the two results are captured and before any expectation,
    // so later tests of the process can open files again.
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(status, NotReachable);
    EXPECT_FALSE(required);
}

TEST_F(ZUDAdsReachabilityTest, MisuseRaisesInternalInconsistency) {
    // A default-constructed monitor has no target, and each of the first two calls below reports
    // that by throwing.
    ZUDAdsReachability withoutTarget;
    auto target = ReachabilityTarget::createWithAddress(SocketAddress::ipv4(0, 0, 0, 0));
    // The callback cases pass an empty std::any and one holding a string, two info values that are
    // not a monitor.
    struct Case {
        const char* message;
        std::function<void()> call;
    } cases[] = {
        {"currentNetworkStatus called with NULL reachabilityRef",
         [&] { withoutTarget.currentReachabilityStatus(); }},
        {"connectionRequired called with NULL reachabilityRef",
         [&] { withoutTarget.connectionRequired(); }},
        {"info was NULL in ReachabilityCallback",
         [&] { ReachabilityCallback(*target, 0, std::any()); }},
        {"info was wrong class in ReachabilityCallback",
         [&] { ReachabilityCallback(*target, 0, std::any(std::string("monitor"))); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            c.call();
            // Reaching this line means the call returned normally, which counts as a failure.
            ADD_FAILURE() << "no exception";
        } catch (const InternalInconsistencyException& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Without a target, startNotifier returns false instead of throwing, and stopNotifier is
    // expected to do nothing.
    EXPECT_FALSE(withoutTarget.startNotifier());
    withoutTarget.stopNotifier(); // nothing to stop
}

TEST_F(ZUDAdsReachabilityTest, NotifierPostsTheChangeWithTheMonitorAsObject) {
    ReachabilityService::setNetworkOverride(NetworkOverride::WiFi);
    auto monitor = ZUDAdsReachability::reachabilityForInternetConnection();
    std::vector<const void*> senders;
    std::vector<NetworkStatus> statuses;
    // senders records the object each notification was posted with, and statuses records the
    // monitor's status read during that delivery.
    ObserverToken token = NotificationCenter::defaultCenter().observe(
        "kNetworkReachabilityChangedNotification", [&](const Notification& n) {
            senders.push_back(n.object);
            statuses.push_back(monitor->currentReachabilityStatus());
        });
    ASSERT_TRUE(monitor->startNotifier());

    for (NetworkOverride next : {NetworkOverride::Offline, NetworkOverride::Cellular}) {
        ReachabilityService::setNetworkOverride(next);
        // Draining after each override delivers one notification per change, so the two records
        // below follow the two overrides in order.
        RunLoop::main().drainTasks();
    }
    EXPECT_EQ(senders, (std::vector<const void*>{monitor.get(), monitor.get()}));
    EXPECT_EQ(statuses, (std::vector<NetworkStatus>{NotReachable, ReachableViaWWAN}));

    // After stopNotifier, a further change posts nothing, so the count stays at two.
    monitor->stopNotifier();
    ReachabilityService::setNetworkOverride(NetworkOverride::WiFi);
    RunLoop::main().drainTasks();
    EXPECT_EQ(senders.size(), 2u);
}

TEST_F(ZUDAdsReachabilityTest, ReleasedMonitorPostsNothing) {
    ReachabilityService::setNetworkOverride(NetworkOverride::WiFi);
    int posts = 0;
    ObserverToken token = NotificationCenter::defaultCenter().observe(
        kReachabilityChangedNotification, [&](const Notification&) { ++posts; });
    {
        // The monitor is destroyed at the end of the block, before the run loop drains, so the
        // change it saw must not be posted.
        auto monitor = ZUDAdsReachability::reachabilityForInternetConnection();
        ASSERT_TRUE(monitor->startNotifier());
        ReachabilityService::setNetworkOverride(NetworkOverride::Offline);
    }
    RunLoop::main().drainTasks();
    EXPECT_EQ(posts, 0);
}

} // namespace
} // namespace quillet
