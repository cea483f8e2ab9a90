/*
 * Tests two functions of NetworkInterfaces on made-up input, plus the host's own interface list.
 * defaultRouteInterface reads a route table given as tab-separated text with a title line.
 * primaryInterface picks the interface to treat as primary from a host list, that table and a
 * requested name. Every table here starts with kTitles, the title line the parser must step over.
 */
#include "platform/device/NetworkInterfaces.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

const std::string kTitles =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

// A default route is a row whose destination and mask are both zero. Among several such rows, the
// lowest value in the Metric column wins, so enp3s0 at 100 beats wlan0 at 600.
TEST(NetworkInterfaces, DefaultRouteInterfaceFromTheRouteTable) {
    struct Case {
        const char* name;
        std::string rows;
        std::optional<std::string> expected;
    } cases[] = {
        {"one default route",
         "eth0\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "eth0"},
        {"lowest metric wins",
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "enp3s0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "enp3s0"},
        {"a route that is down is skipped",
         "eth1\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth2\t00000000\t0100000A\t0003\t0\t0\t5\t00000000\t0\t0\t0\n",
         "eth2"},
        {"no default route", "eth0\t0000000A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         std::nullopt},
        {"a network route with zero destination but a mask is not default",
         "eth0\t00000000\t00000000\t0001\t0\t0\t0\t000000FF\t0\t0\t0\n", std::nullopt},
        {"malformed lines are ignored", "garbage\n\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkInterfaces::defaultRouteInterface(kTitles + c.rows), c.expected);
    }
    // Text without even a title line gives no interface.
    EXPECT_EQ(NetworkInterfaces::defaultRouteInterface(""), std::nullopt);
}

TEST(NetworkInterfaces, PrimaryInterfaceChoice) {
    const Bytes mac = {0, 1, 2, 3, 4, 5};
    // lo has a six-byte address, all zeros, yet must never be chosen; tun0 has no address at all.
    const std::vector<SystemInterface> host = {
        {1, "lo", {0, 0, 0, 0, 0, 0}, 772, true, true},
        {2, "tun0", {}, 65534, true, false},
        {3, "eth0", mac, 1, false, false},
        {4, "wlan0", mac, 1, true, false},
        {5, "eth1", mac, 1, true, false},
    };
    // Builds a table whose only row is a default route through the given interface.
    auto routeVia = [](const char* name) {
        return kTitles + name + "\t00000000\t0100000A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
    };
    // The order of choice is as follows. A requested name is returned as is, even when the host
    // lacks it; otherwise the default route's interface is taken if usable; otherwise the first
    // usable interface in list order, which is why wlan0 wins over the later eth1.
    struct Case {
        const char* name;
        std::string routes;
        std::string requested;
        std::optional<std::string> expected;
    } cases[] = {
        {"the requested interface, even when absent", routeVia("eth1"), "missing0", "missing0"},
        {"the default route's interface", routeVia("eth1"), "", "eth1"},
        {"a default route without a link address falls back", routeVia("tun0"), "", "wlan0"},
        {"a default route over a down interface falls back", routeVia("eth0"), "", "wlan0"},
        {"no default route: first up, non-loopback, six bytes", kTitles, "", "wlan0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NetworkInterfaces::primaryInterface(host, c.routes, c.requested), c.expected);
    }
    // With only lo, tun0 and eth0 to choose from, nothing qualifies and no interface is chosen.
    EXPECT_EQ(NetworkInterfaces::primaryInterface({host[0], host[1], host[2]}, kTitles, ""),
              std::nullopt);
}

TEST(NetworkInterfaces, HostListHasNamesAndIndices) {
    // On a host that lists no interfaces, the loop checks nothing.
    for (const auto& interface : NetworkInterfaces::systemInterfaces()) {
        EXPECT_FALSE(interface.name.empty());
        EXPECT_GT(interface.index, 0u);
    }
}

} // namespace
} // namespace quillet
