#include "platform/net/LoopbackServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet {

namespace {
constexpr const char* kPOSIXErrorDomain = "NSPOSIXErrorDomain";

// Turns a deadline into a poll time-out: rounded up, so 0.3 ms left becomes 1 ms rather than a
// non-waiting 0, never negative, and capped at 60 000 ms.
int millisecondsUntil(SocketDeadline deadline) {
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 60'000));
}

} // namespace

bool waitForSocket(int socket, short events, SocketDeadline deadline) {
    while (true) {
        pollfd p{socket, events, 0};
        // A return of 0 only means this capped wait ran out; the loop gives up once the deadline
        // itself has passed, and retries after EINTR.
        int ready = ::poll(&p, 1, millisecondsUntil(deadline));
        if (ready > 0) return true; // errors and hang-ups show in the read or write that follows
        if (ready < 0 && errno != EINTR) return false;
        if (ready == 0 && std::chrono::steady_clock::now() >= deadline) return false;
    }
}

// Tries recv first and polls only when the socket would block, so data already buffered comes back
// at once; a 0 from recv (peer closed) is passed through.
long receiveBefore(int socket, char* buffer, std::size_t size, SocketDeadline deadline) {
    while (true) {
        ssize_t n = ::recv(socket, buffer, size, 0);
        if (n >= 0) return static_cast<long>(n);
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
        if (!waitForSocket(socket, POLLIN, deadline)) return -1;
    }
}

bool sendAllBefore(int socket, std::string_view data, SocketDeadline deadline) {
    while (!data.empty()) {
        // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE instead of raising SIGPIPE.
        ssize_t n = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            // A partial send drops the bytes already sent and tries again with the rest.
            data.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
        if (!waitForSocket(socket, POLLOUT, deadline)) return false;
    }
    return true;
}

// SHUT_WR sends the end of stream; the loop then discards input until recv returns 0 (the client
// closed), fails, or `linger` runs out.
void finishSending(int socket, std::chrono::milliseconds linger) {
    ::shutdown(socket, SHUT_WR);
    SocketDeadline deadline = std::chrono::steady_clock::now() + linger;
    char discard[16 * 1024];
    while (receiveBefore(socket, discard, sizeof discard, deadline) > 0) {
    }
}

LoopbackServer::LoopbackServer(Serve serve, Refuse refuse, Options options)
    : serve_(std::move(serve)), refuse_(std::move(refuse)), options_(std::move(options)) {}

// Joins the threads, which call back into this object, before its members go away.
LoopbackServer::~LoopbackServer() {
    stop();
}

Expected<void> LoopbackServer::start(int port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return Error::make(kPOSIXErrorDomain, errno,
                           std::string("socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listener_, 128) < 0) {
        // errno is saved first because close may overwrite it.
        int err = errno;
        ::close(listener_);
        listener_ = -1;
        return Error::make(kPOSIXErrorDomain, err,
                           "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                               std::strerror(err));
    }
    // Reads back the port actually bound, which differs from `port` when 0 let the kernel pick
    // one.
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started only after `port_` is set, so the port is known before any connection is served.
    acceptor_ = std::thread([this] { acceptConnections(); });
    return {};
}

// A negative listener means never started or already stopped, which makes a second call do
// nothing.
void LoopbackServer::stop() {
    if (listener_ < 0) return;
    {
        std::lock_guard lock(mutex_);
        // Shutting the open sockets makes the reads and writes inside `serve` fail, so busy
        // workers return and can be joined.
        stopping_ = true;
        for (int socket : open_)
            ::shutdown(socket, SHUT_RDWR);
    }
    // Wakes idle workers, which then find the queue empty and exit, and an acceptor in its
    // descriptor back-off wait.
    queued_.notify_all();
    ::shutdown(listener_, SHUT_RDWR); // wakes the accepting thread
    // The acceptor is joined first because it is the only thread that appends to `workers_`; after
    // that the vector no longer changes.
    acceptor_.join();
    for (std::thread& worker : workers_)
        worker.join();
    workers_.clear();
    ::close(listener_);
    listener_ = -1;
}

std::size_t LoopbackServer::connectionCount() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

void LoopbackServer::acceptConnections() {
    sigset_t signals;
    sigfillset(&signals);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr); // the workers it starts inherit this
    while (true) {
        // Accepted sockets are non-blocking, as `serve` expects; shutting the listener down makes
        // this call fail so the loop reaches the `stopping_` check.
        int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        std::unique_lock lock(mutex_);
        // Checked after accept and under the lock, so a socket accepted while stopping is closed
        // instead of queued.
        if (stopping_) {
            if (socket >= 0) ::close(socket);
            return;
        }
        if (socket < 0) {
            // Out of descriptors: give the open connections a moment to end.
            if (errno == EMFILE || errno == ENFILE)
                queued_.wait_for(lock, std::chrono::milliseconds(50));
            // Any other accept failure is retried at once.
            continue;
        }
        if (open_.size() >= options_.maxConnections || (options_.admit && !options_.admit())) {
            // The lock is released before `refuse_` so a slow refusal does not hold up workers
            // waiting for the mutex.
            lock.unlock();
            if (refuse_) refuse_(socket);
            ::close(socket);
            continue;
        }
        open_.insert(socket);
        queue_.push_back(socket);
        // Idle workers are `workers_.size() - busy_`; for example, 3 workers with 2 busy and a
        // queue of 2 gives 1 < 2, so one thread is added, while a queue of 1 adds none.
        if (workers_.size() - busy_ < queue_.size()) workers_.emplace_back([this] { work(); });
        lock.unlock();
        // Notified after unlocking, so the woken worker does not block straight away on the mutex.
        queued_.notify_one();
    }
}

void LoopbackServer::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        queued_.wait(lock, [this] { return !queue_.empty() || stopping_; });
        // The queue can only be empty here when stopping; while sockets remain queued they are
        // still handed to `serve`, whose I/O then fails at once.
        if (queue_.empty()) return;
        int socket = queue_.front();
        queue_.pop_front();
        ++busy_;
        lock.unlock();
        serve_(socket);
        lock.lock();
        --busy_;
        // The socket is removed from `open_` and closed under the same lock, so `stop` never shuts
        // down a descriptor number that was closed and reused.
        open_.erase(socket);
        ::close(socket);
    }
}

} // namespace quillet
