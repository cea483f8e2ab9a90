/*
 * Gives tests a blocking TCP client for a loopback port, plus process counters read from /proc.
 * RawConnection keeps one socket and one buffer that its reads share. readHead leaves whatever
 * arrived after the blank line in buffered_, so a later readToEnd returns those body bytes first
 * and answeredWithin counts them as an answer already there. Every wait polls with kSafetyLimitMs,
 * so a silent server ends a read after 20 seconds. exchange chains connect, send and readToEnd for
 * one-shot requests.
 */
#include "support/RawHttpClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::testing {

namespace {

constexpr int kSafetyLimitMs = 20'000;

// Returns the value on the /proc/self/status line that starts with `name`, times 1024 because
// those lines are in kB: "VmRSS:  2048 kB" gives 2097152. Returns 0 when no line matches.
std::size_t statusField(const char* name) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(name, 0) == 0) return std::stoull(line.substr(line.find(':') + 1)) * 1024;
    return 0;
}

} // namespace

RawConnection::RawConnection(int port) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // A failed connect leaves socket_ at -1, so connected() reports false and the constructor does
    // not throw.
    if (::connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) close();
}

RawConnection::~RawConnection() {
    close();
}

void RawConnection::close() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

bool RawConnection::send(std::string_view data) {
    while (!data.empty()) {
        pollfd p{socket_, POLLOUT, 0};
        if (::poll(&p, 1, kSafetyLimitMs) <= 0) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return rather than SIGPIPE,
        // and a partial send loops on the rest.
        ssize_t n = ::send(socket_, data.data(), data.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string RawConnection::readToEnd() {
    char chunk[16 * 1024];
    while (true) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, kSafetyLimitMs) <= 0) break;
        ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
    return std::move(buffered_);
}

std::string RawConnection::readHead() {
    char chunk[4096];
    while (buffered_.find("\r\n\r\n") == std::string::npos) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, kSafetyLimitMs) <= 0) return {};
        ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        buffered_.append(chunk, static_cast<std::size_t>(n));
    }
    // With "HTTP/1.1 200 OK\r\n\r\nhi" buffered, the blank line starts at 15, so end is 19 and
    // "hi" stays in buffered_.
    std::size_t end = buffered_.find("\r\n\r\n") + 4;
    std::string head = buffered_.substr(0, end);
    buffered_.erase(0, end);
    return head;
}

bool RawConnection::closedByServer() {
    char chunk[4096];
    while (true) {
        pollfd p{socket_, POLLIN, 0};
        if (::poll(&p, 1, kSafetyLimitMs) <= 0) return false;
        ssize_t n = ::recv(socket_, chunk, sizeof chunk, 0);
        // Data that is still arriving is read and thrown away; only end of stream or an error
        // counts as closed.
        if (n <= 0) return true;
    }
}

bool RawConnection::answeredWithin(int milliseconds) {
    if (!buffered_.empty()) return true;
    pollfd p{socket_, POLLIN, 0};
    return ::poll(&p, 1, milliseconds) > 0;
}

int statusOf(std::string_view response) {
    // The code sits at fixed offsets 9 to 11 of "HTTP/1.x NNN", so "HTTP/1.1 404 Not Found" gives
    // 404.
    if (response.size() < 12 || response.substr(0, 7) != "HTTP/1.") return 0;
    return std::stoi(std::string(response.substr(9, 3)));
}

std::string exchange(int port, std::string_view request) {
    RawConnection connection(port);
    connection.send(request);
    return connection.readToEnd();
}

std::size_t threadCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

std::size_t virtualMemory() {
    return statusField("VmSize:");
}

std::size_t residentMemory() {
    return statusField("VmRSS:");
}

} // namespace quillet::testing
