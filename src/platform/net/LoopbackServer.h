#pragma once

#include "platform/foundation/Expected.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

namespace quillet {

// A point in monotonic time by which a socket operation must be done.
using SocketDeadline = std::chrono::steady_clock::time_point;

// Waits until `socket` is ready for `events` (POLLIN, POLLOUT); false when the deadline passes
// first or the socket fails.
bool waitForSocket(int socket, short events, SocketDeadline deadline);
// Reads what has arrived, waiting for it until the deadline: the count read, 0 at the end of
// the stream, -1 on an error or when the deadline passed.
long receiveBefore(int socket, char* buffer, std::size_t size, SocketDeadline deadline);
// Sends all of `data`; false on an error or when the deadline passes first.
bool sendAllBefore(int socket, std::string_view data, SocketDeadline deadline);
// Ends a connection whose answer was sent while the client may still be sending (a refused
// request): closes the sending side and reads and drops what still comes, for at most `linger`,
// so that the client reads the answer instead of a reset. Nothing read is kept.
void finishSending(int socket, std::chrono::milliseconds linger = std::chrono::seconds(2));

// A TCP server on 127.0.0.1 for the device's local servers and the test servers. One thread
// accepts; each connection is served by `serve` on a worker thread. Workers are pooled: when
// a connection ends its worker waits for the next one, so there are never more threads than
// connections served at once, and every thread is joined by `stop`. Connections over
// `maxConnections`, or that `admit` turns away, get `refuse` on the accepting thread and are
// closed.
//
// Sockets are non-blocking: `serve` reads and writes them through the functions above, with a
// deadline. The server closes each socket after `serve` returns; `serve` must not. Every
// callback runs with all signals blocked (the device's main thread handles them).
// `start` and `stop` are called from one owning thread; `port` and `connectionCount` from any.
class LoopbackServer {
public:
    using Serve = std::function<void(int socket)>;
    using Refuse = std::function<void(int socket)>;
    // Runs on the accepting thread before a connection is served; false refuses it.
    using Admit = std::function<bool()>;

    struct Options {
        std::size_t maxConnections = 64;
        Admit admit;
    };

    LoopbackServer(Serve serve, Refuse refuse, Options options);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port), or answers why it cannot.
    Expected<void> start(int port);
    // Stops accepting, cuts every open connection (its reads and writes fail at once) and
    // joins every thread. `serve` calls that wait on something other than their socket must
    // be woken by the owner first. Safe to call twice.
    void stop();
    int port() const { return port_; }
    // Connections being served or waiting for a worker.
    std::size_t connectionCount() const;

private:
    void acceptConnections();
    void work();

    Serve serve_;
    Refuse refuse_;
    Options options_;
    int listener_ = -1;
    int port_ = 0;
    std::thread acceptor_;

    mutable std::mutex mutex_;
    std::condition_variable queued_;
    bool stopping_ = false;
    std::set<int> open_;    // sockets queued or being served
    std::deque<int> queue_; // sockets waiting for a worker
    std::size_t busy_ = 0;  // workers serving a socket
    std::vector<std::thread> workers_;
};

} // namespace quillet
