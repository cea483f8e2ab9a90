#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillet::testing {

// One TCP connection to a server on 127.0.0.1, for tests that speak HTTP by hand: malformed
// requests, slow clients, connections held open. Every wait is bounded by a safety limit far
// beyond what a passing test needs, so a server that never answers fails the test instead of
// hanging it.
class RawConnection {
public:
    explicit RawConnection(int port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    bool connected() const { return socket_ >= 0; }
    // Sends all of `data`; false when the server has closed or reset the connection.
    bool send(std::string_view data);
    // Reads until the server closes the connection (or the safety limit passes).
    std::string readToEnd();
    // Reads until the head of an answer has come; what came, or "" when the connection closed
    // first.
    std::string readHead();
    // Waits for the server to close the connection; false when it is still open at the limit.
    bool closedByServer();
    // Whether the server has answered or closed within `milliseconds` (0: has it already).
    bool answeredWithin(int milliseconds);
    void close();

private:
    int socket_ = -1;
    std::string buffered_;
};

// The status code of the answer `response` begins with; 0 when it is no HTTP answer.
int statusOf(std::string_view response);
// Sends `request` on a new connection and reads the whole answer.
std::string exchange(int port, std::string_view request);

// Threads of this process now (entries of /proc/self/task).
std::size_t threadCount();
// Virtual and resident memory of this process in bytes (/proc/self/status).
std::size_t virtualMemory();
std::size_t residentMemory();

} // namespace quillet::testing
