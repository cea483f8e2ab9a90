/*
 * Reads the host's link-level interfaces through getifaddrs and its IPv4 routing table from
 * /proc/net/route, then chooses the primary interface from them. systemInterfaces and routeTable
 * gather host state, while defaultRouteInterface and primaryInterface only work on the list and
 * text they are given, so callers read the host once and pass both in, and tests can supply their
 * own input.
 */
#include "platform/device/NetworkInterfaces.h"

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sstream>

namespace quillet {

namespace {
// The route's flag bit in the table's flags column, which is compared after that column is parsed
// as hexadecimal.
constexpr unsigned kRouteUp = 0x1; // RTF_UP

// An interface can be primary only when it is up, is not the loopback and has an Ethernet-sized,
// six-byte hardware address.
bool qualifies(const SystemInterface& interface) {
    return interface.up && !interface.loopback && interface.address.size() == 6;
}
} // namespace

std::vector<SystemInterface> NetworkInterfaces::systemInterfaces() {
    std::vector<SystemInterface> list;
    ifaddrs* addresses = nullptr;
    // On failure the list is empty and there is nothing to free.
    if (getifaddrs(&addresses) != 0) return list;
    for (ifaddrs* entry = addresses; entry; entry = entry->ifa_next) {
        // Only AF_PACKET entries carry a sockaddr_ll with the hardware address; the interface's
        // address-family entries are skipped.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        SystemInterface interface;
        interface.index = static_cast<unsigned>(link->sll_ifindex);
        interface.name = entry->ifa_name;
        // A zero sll_halen leaves the address empty, which rules the interface out in qualifies.
        interface.address.assign(link->sll_addr, link->sll_addr + link->sll_halen);
        interface.hardwareType = link->sll_hatype;
        interface.up = (entry->ifa_flags & IFF_UP) != 0;
        interface.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        list.push_back(std::move(interface));
    }
    freeifaddrs(addresses);
    return list;
}

std::string NetworkInterfaces::routeTable() {
    return FileManager::readFile("/proc/net/route").value_or("");
}

std::optional<std::string> NetworkInterfaces::defaultRouteInterface(std::string_view routeTable) {
    std::istringstream lines{std::string(routeTable)};
    std::string line;
    std::getline(lines, line); // column titles
    std::optional<std::string> best;
    long bestMetric = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        // Lines with fewer than eight fields are skipped rather than ending the scan.
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >>
              mask))
            continue;
        unsigned long flagBits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination != "00000000" || mask != "00000000" || !(flagBits & kRouteUp)) continue;
        long metricValue = std::strtol(metric.c_str(), nullptr, 10);
        // A strictly lower metric wins and ties keep the earlier line: with eth0 at metric 100 and
        // wlan0 at 600, eth0 is chosen.
        if (!best || metricValue < bestMetric) {
            best = name;
            bestMetric = metricValue;
        }
    }
    return best;
}

std::optional<std::string>
NetworkInterfaces::primaryInterface(const std::vector<SystemInterface>& list,
                                    std::string_view routeTable, std::string_view requested) {
    if (!requested.empty()) return std::string(requested);
    // If the routed interface is missing or fails qualifies, the kernel-order fallback below
    // decides.
    if (auto routed = defaultRouteInterface(routeTable)) {
        for (const auto& interface : list)
            if (interface.name == *routed && qualifies(interface)) return interface.name;
    }
    for (const auto& interface : list)
        if (qualifies(interface)) return interface.name;
    return std::nullopt;
}

} // namespace quillet
