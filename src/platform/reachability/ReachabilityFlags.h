#pragma once

#include <array>
#include <cstdint>

namespace quillet {

// What the reachability service knows about the path to a target.
using ReachabilityFlags = std::uint32_t;
inline constexpr ReachabilityFlags kReachabilityFlagsTransientConnection = 0x1;
inline constexpr ReachabilityFlags kReachabilityFlagsReachable = 0x2;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionRequired = 0x4;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionOnTraffic = 0x8;
inline constexpr ReachabilityFlags kReachabilityFlagsInterventionRequired = 0x10;
inline constexpr ReachabilityFlags kReachabilityFlagsConnectionOnDemand = 0x20;
inline constexpr ReachabilityFlags kReachabilityFlagsIsLocalAddress = 0x10000;
inline constexpr ReachabilityFlags kReachabilityFlagsIsDirect = 0x20000;
inline constexpr ReachabilityFlags kReachabilityFlagsIsWWAN = 0x40000;

inline constexpr std::uint8_t kAddressFamilyInet = 2;
inline constexpr std::uint8_t kAddressFamilyInet6 = 30;

// A socket address: `family` kAddressFamilyInet uses the first 4 bytes of `address`,
// kAddressFamilyInet6 all 16. Port in network byte order.
struct SocketAddress {
    std::uint8_t length = 16;
    std::uint8_t family = kAddressFamilyInet;
    std::uint16_t port = 0;
    std::array<std::uint8_t, 16> address{};

    static SocketAddress ipv4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
        SocketAddress s;
        s.address = {a, b, c, d};
        return s;
    }
};

} // namespace quillet
