#include "sandbox/LocalHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::sandbox {

namespace {

// Case-insensitive equality of whole names: "content-length" matches "Content-Length", but a
// prefix does not.
bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

SocketDeadline fromNow(Duration duration) {
    return std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(duration);
}

// The head of an answer; `length` is added as Content-Length unless the fields carry one.
std::string responseHead(int status, const std::vector<std::pair<std::string, std::string>>& fields,
                         std::uint64_t length) {
    std::string head =
        "HTTP/1.1 " + std::to_string(status) + " " + httpReasonPhrase(status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : fields) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || sameName(name, "Content-Length");
    }
    // A handler's own Content-Length wins over the computed one, so a response can announce a
    // length that differs from what is sent.
    if (!hasLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
    return head + "\r\n";
}

// A refusal the server makes itself: a short text, and the connection closes.
std::string refusal(int status, const std::string& reason) {
    // The length counts the trailing newline: "Too many connections." is 21 characters, so
    // Content-Length is 22.
    return responseHead(status,
                        {{"Content-Type", "text/plain; charset=utf-8"}, {"Connection", "close"}},
                        reason.size() + 1) +
           reason + "\n";
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

std::string HttpRequest::path() const {
    // "/feed?page=2" gives "/feed"; a target without '?' comes back whole, because find gives
    // npos.
    return target.substr(0, target.find('?'));
}

HttpResponse HttpResponse::text(std::string body, int status) {
    HttpResponse response;
    response.status = status;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", "text/plain; charset=utf-8");
    return response;
}

HttpResponse HttpResponse::redirect(int status, std::string location) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

HttpResponse& HttpResponse::header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

// One client connection, plain or TLS, on a non-blocking socket: every read and write waits
// at most until the deadline it is given.
class LocalHttpServer::Connection {
public:
    Connection(int socket, SSL_CTX* tls) : socket_(socket) {
        if (!tls) return;
        ssl_ = SSL_new(tls);
        SSL_set_fd(ssl_, socket);
    }
    ~Connection() {
        if (ssl_) SSL_free(ssl_);
    }

    bool handshake(SocketDeadline deadline) {
        if (!ssl_) return true;
        int result;
        // On a non-blocking socket SSL_accept returns early whenever it needs more bytes or room
        // to write. waitForTLS waits for that until the deadline, and any other error ends the
        // handshake.
        while ((result = SSL_accept(ssl_)) != 1) {
            if (!waitForTLS(result, deadline)) {
                // OpenSSL's error queue is per thread, so clearing it keeps this connection's
                // errors out of SSL_get_error for the next connection on this pooled thread.
                ERR_clear_error();
                return false;
            }
        }
        return true;
    }

    // Reads some bytes into `buffer`; false at the end of the stream, on an error or when the
    // deadline passes.
    bool readSome(std::string& buffer, SocketDeadline deadline) {
        char chunk[16 * 1024];
        long n;
        if (!ssl_) {
            n = receiveBefore(socket_, chunk, sizeof chunk, deadline);
        } else {
            // Only a positive count leaves this loop, so the check below can fail only on the
            // plain path.
            while ((n = SSL_read(ssl_, chunk, sizeof chunk)) <= 0) {
                if (!waitForTLS(static_cast<int>(n), deadline)) {
                    ERR_clear_error();
                    return false;
                }
            }
        }
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    bool writeAll(std::string_view data, SocketDeadline deadline) {
        if (!ssl_) return sendAllBefore(socket_, data, deadline);
        while (!data.empty()) {
            int n = SSL_write(ssl_, data.data(), static_cast<int>(data.size()));
            if (n > 0) {
                data.remove_prefix(static_cast<std::size_t>(n));
            } else if (!waitForTLS(n, deadline)) {
                ERR_clear_error();
                return false;
            }
        }
        return true;
    }

    // Sends a refusal and closes so that the client reads it.
    void refuse(int status, const std::string& reason, SocketDeadline deadline) {
        // finishSending runs only after the whole refusal was written; if the write fails, the
        // method just returns.
        if (writeAll(refusal(status, reason), deadline)) finishSending(socket_);
    }

private:
    // Waits for what the TLS call that answered `result` needs; false when it failed for good.
    bool waitForTLS(int result, SocketDeadline deadline) {
        // A read can need the socket writable and a write can need it readable, so the wait
        // follows what OpenSSL reports, not the call that was made. Closure and all other errors
        // give false.
        switch (SSL_get_error(ssl_, result)) {
        case SSL_ERROR_WANT_READ:
            return waitForSocket(socket_, POLLIN, deadline);
        case SSL_ERROR_WANT_WRITE:
            return waitForSocket(socket_, POLLOUT, deadline);
        default:
            return false;
        }
    }

    int socket_;
    SSL* ssl_ = nullptr;
};

LocalHttpServer::LocalHttpServer(Handler handler, const SelfSignedCertificate* certificate,
                                 LocalHttpServerLimits limits)
    : handler_(std::move(handler)), limits_(limits),
      connections_([this](int socket) { serve(socket); },
                   [this](int socket) {
                       // Too many at once: a plain client is told so; a TLS one is closed.
                       if (tls_) return;
                       // A plain client gets one best-effort send of a 503, and its result is
                       // ignored.
                       std::string busy = refusal(503, "Too many connections.");
                       (void)!::send(socket, busy.data(), busy.size(), MSG_NOSIGNAL);
                   },
                   {limits.maxConnections, nullptr}) {
    // Ignoring SIGPIPE makes a write to a client that hung up fail with an error instead of ending
    // the process.
    std::signal(SIGPIPE, SIG_IGN);
    if (certificate) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(tls_, certificate->certificatePath().c_str(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, certificate->keyPath().c_str(), SSL_FILETYPE_PEM) !=
                1) {
            // The destructor does not run when the constructor throws, so the context is freed
            // here.
            SSL_CTX_free(tls_);
            throw std::runtime_error("LocalHttpServer: cannot load the certificate");
        }
    }
    // Listening starts only after tls_ is ready, because serve() reads tls_ for every accepted
    // connection.
    if (!connections_.start(0)) {
        if (tls_) SSL_CTX_free(tls_);
        throw std::runtime_error("LocalHttpServer: cannot bind a port on 127.0.0.1");
    }
}

LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(mutex_);
        // Setting stopped_ under the lock and notifying ends every pause() at once, so stop() does
        // not wait out a response's delays. tls_ is freed only after that.
        stopped_ = true;
    }
    stopping_.notify_all();
    connections_.stop();
    if (tls_) SSL_CTX_free(tls_);
}

int LocalHttpServer::closedPort() {
    sockaddr_in address = loopback(0);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = sizeof address;
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back.
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("LocalHttpServer: cannot bind a port on 127.0.0.1");
    }
    close(fd); // bound but never listening: the port is free and nothing answers on it
    return ntohs(address.sin_port);
}

std::string LocalHttpServer::url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) +
           std::string(path);
}

std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy, so callers read it without holding the lock while workers keep appending.
    return requests_;
}

std::size_t LocalHttpServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

std::size_t LocalHttpServer::abandonedAnswers() const {
    std::lock_guard lock(mutex_);
    return abandoned_;
}

bool LocalHttpServer::pause(Duration duration) {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns true once stopped_ is set, also when it already was, so
    // pause answers true only when the full duration passed without a stop.
    return !stopping_.wait_for(lock, duration, [this] { return stopped_; });
}

void LocalHttpServer::serve(int socket) {
    Connection connection(socket, tls_);
    if (!connection.handshake(fromNow(limits_.idleTimeout))) return;
    HTTPRequestParser parser({limits_.maxHead, limits_.maxBody});
    std::string unread; // bytes of the next request that came with the previous one
    HttpRequest request;
    while (readRequest(connection, parser, unread, request)) {
        {
            std::lock_guard lock(mutex_);
            // The request is recorded before the handler runs, so requests() lists it even when
            // its answer is delayed or dropped.
            requests_.push_back(request);
        }
        if (!answer(connection, request, handler_(request))) return;
    }
}

bool LocalHttpServer::readRequest(Connection& connection, HTTPRequestParser& parser,
                                  std::string& unread, HttpRequest& request) {
    // The whole request, head and body, has to come within the idle time-out.
    SocketDeadline deadline = fromNow(limits_.idleTimeout);
    while (true) {
        // Feeding first parses a pipelined request already in `unread` without any read. The
        // consumed prefix is erased and the rest stays for the next call.
        unread.erase(0, parser.feed(unread));
        if (parser.status() == HTTPRequestParser::Status::Complete) break;
        if (parser.status() == HTTPRequestParser::Status::Refused) {
            connection.refuse(parser.refusalStatus(), parser.refusalReason(), deadline);
            return false;
        }
        // The deadline is fixed before the loop, so a client that trickles bytes cannot stretch
        // it. End of stream, an error or the timeout closes the connection without an answer.
        if (!connection.readSome(unread, deadline)) return false;
    }
    static_cast<HTTPServerRequest&>(request) = parser.take();
    return true;
}

bool LocalHttpServer::answer(Connection& connection, const HttpRequest& request,
                             const HttpResponse& response) {
    if (response.dropWithoutAnswer) return false;
    if (response.delayBeforeAnswer > Duration::zero() && !pause(response.delayBeforeAnswer))
        return false;

    // A generated body announces generatedLength, and `body` is then not sent.
    std::uint64_t length = response.generate ? response.generatedLength : response.body.size();
    std::string head = responseHead(response.status, response.headers, length);
    if (!connection.writeAll(head, fromNow(limits_.idleTimeout))) return false;
    // A HEAD answer still announces the full length in its head but sends no body bytes.
    if (request.method == "HEAD") length = 0;

    // Example: length 1000 with dropAfterBodyBytes 300 sends one 300-byte piece, then limit !=
    // length returns false and the connection closes short.
    std::uint64_t limit = std::min(length, response.dropAfterBodyBytes.value_or(length));
    std::string piece;
    for (std::uint64_t sent = 0; sent < limit;) {
        // Pauses only between pieces, never before the first; a stop during the pause ends the
        // answer.
        if (sent > 0 && response.delayBetweenPieces > Duration::zero() &&
            !pause(response.delayBetweenPieces))
            return false;
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(response.pieceSize, limit - sent));
        if (response.generate) {
            piece.resize(size);
            response.generate(sent, piece.data(), size);
        } else {
            piece.assign(response.body, static_cast<std::size_t>(sent), size);
        }
        // Only a failed body write counts as abandoned; a failed head write does not.
        if (!connection.writeAll(piece, fromNow(limits_.idleTimeout))) {
            std::lock_guard lock(mutex_);
            ++abandoned_;
            return false;
        }
        sent += size;
    }
    // Keep-alive needs the whole announced body sent and a request that asks to keep the
    // connection.
    return limit == length && request.keepsAlive();
}

} // namespace quillet::sandbox
