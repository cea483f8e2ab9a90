/*
 * Answers reachability questions by asking the Linux kernel's routing table over rtnetlink. Each
 * lookup opens its own netlink socket and sends one RTM_GETROUTE request built by makeRequest.
 * NetlinkSocket::receive reads the answer and hands each message to a visitor, which parses it
 * with parseRoute. A concrete address gets the kernel's chosen route, the unspecified address gets
 * the best default route from a dump, and flagsForAddress turns that route into flags.
 */
#include "platform/reachability/RouteTable.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace quillet {

namespace {

constexpr std::size_t kReceiveBufferSize = 32 * 1024;

// A route as far as reachability cares.
struct Route {
    unsigned char type = RTN_UNSPEC;
    bool hasGateway = false;
    int outputInterface = 0;
    std::uint32_t priority = 0;
};

Route parseRoute(const nlmsghdr* message) {
    Route route;
    const auto* header = static_cast<const rtmsg*>(NLMSG_DATA(message));
    route.type = header->rtm_type;
    int length = static_cast<int>(RTM_PAYLOAD(message));
    // RTA_OK and RTA_NEXT shrink length as they go, so the walk stops at the end of the payload or
    // at a truncated attribute.
    for (const rtattr* attribute = RTM_RTA(header); RTA_OK(attribute, length);
         attribute = RTA_NEXT(attribute, length)) {
        switch (attribute->rta_type) {
        case RTA_GATEWAY:
        case RTA_VIA:
            route.hasGateway = true;
            break;
        case RTA_OIF:
            // Copied rather than cast, so no alignment or aliasing assumption is made about the
            // attribute data.
            std::memcpy(&route.outputInterface, RTA_DATA(attribute), sizeof(int));
            break;
        case RTA_PRIORITY:
            std::memcpy(&route.priority, RTA_DATA(attribute), sizeof(std::uint32_t));
            break;
        }
    }
    return route;
}

class NetlinkSocket {
public:
    NetlinkSocket() : fd_(socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE)) {}
    ~NetlinkSocket() {
        if (fd_ >= 0) close(fd_);
    }
    bool valid() const { return fd_ >= 0; }

    bool send(const void* request, std::size_t length) {
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        return sendto(fd_, request, length, 0, reinterpret_cast<sockaddr*>(&kernel),
                      sizeof kernel) == static_cast<ssize_t>(length);
    }

    // Calls `visit` for every message of the answer until the end of a dump or the first
    // answer of a plain request. False when receiving fails; `error` receives an error answer.
    template <typename Visit> bool receive(Visit visit, int& error) {
        std::vector<char> buffer(kReceiveBufferSize);
        error = 0;
        for (;;) {
            ssize_t n = recv(fd_, buffer.data(), buffer.size(), 0);
            // A signal interrupting recv is retried; any other error or an empty read fails the
            // whole lookup.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            int length = static_cast<int>(n);
            for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data());
                 NLMSG_OK(message, length); message = NLMSG_NEXT(message, length)) {
                if (message->nlmsg_type == NLMSG_DONE) return true;
                if (message->nlmsg_type == NLMSG_ERROR) {
                    // The kernel stores a negative errno in an error answer, so it is negated
                    // here. An answer with error 0 is an acknowledgement and also ends the loop.
                    error = -static_cast<const nlmsgerr*>(NLMSG_DATA(message))->error;
                    return true;
                }
                visit(message);
                // A message without NLM_F_MULTI is a single answer, so the first one ends the
                // loop. The parts of a dump carry the flag and continue, across several recv calls
                // if needed, until NLMSG_DONE.
                if (!(message->nlmsg_flags & NLM_F_MULTI)) return true;
            }
        }
    }

private:
    int fd_;
};

struct RouteRequest {
    nlmsghdr header;
    rtmsg route;
    char attributes[64];
};

RouteRequest makeRequest(int family, std::uint16_t flags) {
    RouteRequest request{};
    // The length covers only the header and rtmsg; lookupRoute appends its destination attribute
    // into the spare bytes and grows the length.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST | flags;
    request.header.nlmsg_seq = 1;
    request.route.rtm_family = static_cast<unsigned char>(family);
    return request;
}

// The kernel's route for one destination; nullopt route when it has none.
bool lookupRoute(int family, const std::uint8_t* address, std::size_t size,
                 std::optional<Route>& out) {
    NetlinkSocket socket;
    if (!socket.valid()) return false;
    RouteRequest request = makeRequest(family, 0);
    // The prefix length in bits makes this a query for exactly this host: 4 bytes give 32, 16
    // bytes give 128.
    request.route.rtm_dst_len = static_cast<unsigned char>(size * 8);
    auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&request) +
                                                NLMSG_ALIGN(request.header.nlmsg_len));
    attribute->rta_type = RTA_DST;
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
    std::memcpy(RTA_DATA(attribute), address, size);
    // For IPv4, NLMSG_LENGTH(12) is 28, already aligned, and RTA_LENGTH(4) is 8, so 36 bytes are
    // sent. An IPv6 attribute of RTA_LENGTH(16) = 20 still fits in the 64 spare bytes.
    request.header.nlmsg_len =
        NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    if (!socket.send(&request, request.header.nlmsg_len)) return false;
    int error = 0;
    out.reset();
    bool received = socket.receive(
        [&](const nlmsghdr* message) {
            // Only a route message sets out, so an error answer leaves it empty.
            if (message->nlmsg_type == RTM_NEWROUTE) out = parseRoute(message);
        },
        error);
    // "No route" answers (unreachable, prohibited, no interface) are an answer, not a failure.
    return received;
}

// The default route of the main table with the lowest priority; nullopt route when none.
bool lookupDefaultRoute(int family, std::optional<Route>& out) {
    NetlinkSocket socket;
    if (!socket.valid()) return false;
    RouteRequest request = makeRequest(family, NLM_F_DUMP);
    if (!socket.send(&request, request.header.nlmsg_len)) return false;
    int error = 0;
    out.reset();
    bool received = socket.receive(
        [&](const nlmsghdr* message) {
            if (message->nlmsg_type != RTM_NEWROUTE) return;
            const auto* header = static_cast<const rtmsg*>(NLMSG_DATA(message));
            // Only default routes (prefix length 0) in the main table count; routes in other
            // tables are skipped.
            if (header->rtm_dst_len != 0 || header->rtm_table != RT_TABLE_MAIN) return;
            Route route = parseRoute(message);
            if (route.type != RTN_UNICAST) return;
            // The lower priority value is preferred; on a tie, the route that came first in the
            // dump is kept.
            if (!out || route.priority < out->priority) out = route;
        },
        error);
    // Unlike a single lookup, an error answer to the dump counts as a failure.
    return received && error == 0;
}

} // namespace

bool RouteTable::isCellularInterfaceName(const char* name) {
    // A prefix match: "wwan0" counts as cellular, "wlan0" does not.
    return std::strncmp(name, "wwan", 4) == 0;
}

std::optional<ReachabilityFlags> RouteTable::flagsForAddress(const SocketAddress& address) {
    // Any family other than IPv6 is looked up as IPv4, using the first 4 address bytes.
    int family = address.family == kAddressFamilyInet6 ? AF_INET6 : AF_INET;
    std::size_t size = family == AF_INET6 ? 16 : 4;
    bool unspecified = std::all_of(address.address.begin(), address.address.begin() + size,
                                   [](std::uint8_t b) { return b == 0; });
    std::optional<Route> route;
    bool answered = unspecified ? lookupDefaultRoute(family, route)
                                : lookupRoute(family, address.address.data(), size, route);
    if (!answered) return std::nullopt;
    ReachabilityFlags flags = 0;
    // No route and a route of any other type, such as unreachable, blackhole or prohibit, both
    // yield 0 flags, an answer distinct from the nullopt of a failed query.
    if (!route || (route->type != RTN_UNICAST && route->type != RTN_LOCAL)) return flags;
    flags |= kReachabilityFlagsReachable;
    if (route->type == RTN_LOCAL) flags |= kReachabilityFlagsIsLocalAddress;
    if (!route->hasGateway) flags |= kReachabilityFlagsIsDirect;
    char name[IF_NAMESIZE] = {};
    // An interface index of 0 means none was reported; a failed name lookup simply leaves IsWWAN
    // unset.
    if (route->outputInterface > 0 &&
        if_indextoname(static_cast<unsigned>(route->outputInterface), name) &&
        isCellularInterfaceName(name))
        flags |= kReachabilityFlagsIsWWAN;
    return flags;
}

} // namespace quillet
