/*
 * Tests reachability flags for network addresses and host names, and the way changes in them reach
 * callbacks. The network override is process-wide state: `setNetworkOverride` sets it on
 * `ReachabilityService`, and no test resets it, so each test sets the override it depends on
 * before reading flags. A target is given a callback with `setCallback`, then attached to a run
 * loop with `scheduleWithRunLoop`. After that, each change in its flags is queued on that run loop
 * and reaches `record` only when `drainTasks` runs. The global `deliveries` vector collects what
 * `record` receives, so the tests that read it clear it first.
 */
#include "platform/reachability/ReachabilityService.h"
#include "platform/environment/PlatformEnvironment.h"
#include "platform/reachability/ReachabilityTarget.h"
#include "platform/reachability/RouteTable.h"

#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillet {
namespace {

// Short names for the flag bits, so that each expected value below reads as an OR of bits.
constexpr ReachabilityFlags kReachable = kReachabilityFlagsReachable;
constexpr ReachabilityFlags kDirect = kReachabilityFlagsIsDirect;
constexpr ReachabilityFlags kWWAN = kReachabilityFlagsIsWWAN;

class ReachabilityServiceTest : public ::testing::Test {
protected:
    // A fresh environment on the system time source is built before each test body and destroyed
    // after it.
    PlatformEnvironment environment{TimeSource::System};
};

// Each row is checked twice: once through the pure `overrideFlags` function, and once through the
// shared service after the override is installed. `None` gives `nullopt`, meaning no override
// applies, so the shared lookup is skipped for that row. Under `WiFi` only the link-local address
// gains `kDirect`, while under `Cellular` both addresses get `kReachable | kWWAN` and neither gets
// `kDirect`.
TEST_F(ReachabilityServiceTest, OverrideFlagsTable) {
    const SocketAddress internet = SocketAddress::ipv4(0, 0, 0, 0);
    const SocketAddress linkLocal = SocketAddress::ipv4(169, 254, 0, 0);
    const SocketAddress host = SocketAddress::ipv4(192, 0, 2, 7);
    struct Case {
        NetworkOverride networkOverride;
        SocketAddress address;
        std::optional<ReachabilityFlags> flags;
    } cases[] = {
        {NetworkOverride::None, internet, std::nullopt},
        {NetworkOverride::WiFi, internet, kReachable},
        {NetworkOverride::WiFi, host, kReachable},
        {NetworkOverride::WiFi, linkLocal, kReachable | kDirect},
        {NetworkOverride::Cellular, internet, kReachable | kWWAN},
        {NetworkOverride::Cellular, linkLocal, kReachable | kWWAN},
        {NetworkOverride::Offline, internet, 0u},
        {NetworkOverride::Offline, linkLocal, 0u},
    };
    for (const auto& c : cases) {
        // The override's numeric value is traced, so a failing row can be told apart from the
        // others that share its address.
        SCOPED_TRACE(static_cast<int>(c.networkOverride));
        EXPECT_EQ(ReachabilityService::overrideFlags(c.networkOverride, c.address), c.flags);
        ReachabilityService::setNetworkOverride(c.networkOverride);
        if (c.flags) {
            EXPECT_EQ(ReachabilityService::shared().flagsForAddress(c.address), c.flags);
        }
    }
}

TEST_F(ReachabilityServiceTest, LoopbackIsReachedDirectlyThroughTheRoutingTable) {
    auto target = ReachabilityTarget::createWithAddress(SocketAddress::ipv4(127, 0, 0, 1));
    ASSERT_TRUE(target);
    ReachabilityFlags flags = 0;
    ASSERT_TRUE(target->getFlags(flags));
    EXPECT_EQ(flags, kReachable | kDirect | kReachabilityFlagsIsLocalAddress);
    auto named = ReachabilityTarget::createWithName("127.0.0.1");
    ASSERT_TRUE(named && named->getFlags(flags));
    EXPECT_EQ(flags, kReachable | kDirect | kReachabilityFlagsIsLocalAddress);
}

// An empty name and an address family of 99 both give `nullptr`. A host name and an IPv6 literal
// both give a target.
TEST_F(ReachabilityServiceTest, FactoriesRefuseWhatCannotBeWatched) {
    EXPECT_EQ(ReachabilityTarget::createWithName(""), nullptr);
    SocketAddress unknown;
    unknown.family = 99;
    EXPECT_EQ(ReachabilityTarget::createWithAddress(unknown), nullptr);
    EXPECT_NE(ReachabilityTarget::createWithName("example.com"), nullptr);
    EXPECT_NE(ReachabilityTarget::createWithName("::1"), nullptr);
}

TEST_F(ReachabilityServiceTest, CellularInterfaceNames) {
    EXPECT_TRUE(RouteTable::isCellularInterfaceName("wwan0"));
    EXPECT_FALSE(RouteTable::isCellularInterfaceName("wlan0"));
    EXPECT_FALSE(RouteTable::isCellularInterfaceName("eth0"));
}

struct Delivery {
    ReachabilityFlags flags;
    int info;
};
// `record` is a plain function with no capture, so what it receives is gathered here.
std::vector<Delivery> deliveries;

// The context's info must hold an `int`; otherwise `std::any_cast` throws `std::bad_any_cast`.
void record(ReachabilityTarget&, ReachabilityFlags flags, const std::any& info) {
    deliveries.push_back({flags, std::any_cast<int>(info)});
}

TEST_F(ReachabilityServiceTest, ScheduledTargetHearsEachChangeOnItsRunLoop) {
    deliveries.clear();
    ReachabilityService::setNetworkOverride(NetworkOverride::WiFi);
    auto target = ReachabilityTarget::createWithAddress(SocketAddress::ipv4(0, 0, 0, 0));
    // Version 0 is accepted, while the version-1 context in `SchedulingRules` is refused. The 7
    // comes back as `info` in each delivery.
    ReachabilityContext context{0, 7};
    ASSERT_TRUE(target->setCallback(record, &context));
    ASSERT_TRUE(target->scheduleWithRunLoop(RunLoop::main()));

    ReachabilityService::setNetworkOverride(NetworkOverride::Cellular);
    EXPECT_TRUE(deliveries.empty()); // delivered on the run loop, not on the caller's stack
    RunLoop::main().drainTasks();
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].flags, kReachable | kWWAN);
    EXPECT_EQ(deliveries[0].info, 7);

    ReachabilityService::setNetworkOverride(NetworkOverride::Cellular); // no change in flags
    RunLoop::main().drainTasks();
    EXPECT_EQ(deliveries.size(), 1u);

    ReachabilityService::setNetworkOverride(NetworkOverride::Offline);
    RunLoop::main().drainTasks();
    ASSERT_EQ(deliveries.size(), 2u);
    EXPECT_EQ(deliveries[1].flags, 0u);

    // Once the target is unscheduled, a later change reaches nothing, so the count stays at 2.
    ASSERT_TRUE(target->unscheduleFromRunLoop(RunLoop::main()));
    ReachabilityService::setNetworkOverride(NetworkOverride::WiFi);
    RunLoop::main().drainTasks();
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(ReachabilityServiceTest, ChangeOnItsWayToADestroyedTargetIsDropped) {
    deliveries.clear();
    auto target = ReachabilityTarget::createWithAddress(SocketAddress::ipv4(0, 0, 0, 0));
    ReachabilityContext context{0, 1};
    ASSERT_TRUE(target->setCallback(record, &context));
    ASSERT_TRUE(target->scheduleWithRunLoop(RunLoop::main()));
    ReachabilityService::setNetworkOverride(NetworkOverride::Offline);
    // A change was queued by the `Offline` override, but the target is destroyed before the queue
    // drains, and the test expects `record` never to run.
    target.reset();
    RunLoop::main().drainTasks();
    EXPECT_TRUE(deliveries.empty());
}

// A target is scheduled on at most one run loop at a time. Unscheduling from a loop it is not on
// fails, and so does scheduling it on a second loop.
TEST_F(ReachabilityServiceTest, SchedulingRules) {
    auto target = ReachabilityTarget::createWithAddress(SocketAddress::ipv4(0, 0, 0, 0));
    ReachabilityContext badVersion{1, {}};
    EXPECT_FALSE(target->setCallback(record, &badVersion));
    RunLoop other;
    EXPECT_FALSE(target->unscheduleFromRunLoop(RunLoop::main()));
    ASSERT_TRUE(target->scheduleWithRunLoop(RunLoop::main()));
    EXPECT_FALSE(target->scheduleWithRunLoop(other));
    EXPECT_FALSE(target->unscheduleFromRunLoop(other));
    EXPECT_TRUE(target->unscheduleFromRunLoop(RunLoop::main()));
}

} // namespace
} // namespace quillet
