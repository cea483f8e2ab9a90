#pragma once

#include "platform/foundation/Time.h"
#include "platform/net/HTTPRequestParser.h"
#include "platform/net/LoopbackServer.h"
#include "sandbox/SelfSignedCertificate.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct ssl_ctx_st;

namespace quillet::sandbox {

// A request as the server read it.
struct HttpRequest : HTTPServerRequest {
    // The value of header `name` (any case), or "" when absent.
    std::string header(std::string_view name) const { return field(name); }
    // The target without its query.
    std::string path() const;
};

// What the server answers. The handler fills it; the defaults give "200 OK" with `body`.
struct HttpResponse {
    int status = 200;
    // Sent as given, in order; Content-Length is added unless present.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // A long body made while it is sent, instead of `body`: `generatedLength` bytes, which
    // `generate(offset, out, length)` fills piece by piece.
    std::uint64_t generatedLength = 0;
    std::function<void(std::uint64_t offset, char* out, std::size_t length)> generate;

    // How long to wait before sending the head (a slow server).
    Duration delayBeforeAnswer{0};
    // The body goes out in pieces of `pieceSize` bytes, `delayBetweenPieces` apart.
    std::size_t pieceSize = 64 * 1024;
    Duration delayBetweenPieces{0};
    // Closes the connection after this many body bytes, short of the announced length.
    std::optional<std::uint64_t> dropAfterBodyBytes;
    // Closes the connection right after reading the request, without any answer.
    bool dropWithoutAnswer = false;

    static HttpResponse text(std::string body, int status = 200);
    static HttpResponse redirect(int status, std::string location);
    HttpResponse& header(std::string name, std::string value);
};

// What a LocalHttpServer accepts before it refuses a client.
struct LocalHttpServerLimits {
    std::size_t maxHead = 16 * 1024;         // longer request heads get 431
    std::uint64_t maxBody = 8 * 1024 * 1024; // longer bodies get 413
    std::size_t maxConnections = 64;         // more at once are refused (503 without TLS)
    // A connection is closed when its next request has not come whole this long after it
    // opened or after the previous answer, and when the client stops reading an answer for
    // this long.
    Duration idleTimeout = std::chrono::seconds(30);
};

// An HTTP/1.1 server on 127.0.0.1, on an ephemeral port, for tests and sandboxes of HTTP
// clients. It listens from construction until destruction, serves each connection on a pooled
// worker thread (keep-alive and several requests per connection included) and answers every
// request from the handler, which runs on that connection's thread. With a
// SelfSignedCertificate it speaks TLS only.
//
//   LocalHttpServer server([](const HttpRequest& request) {
//       if (request.path() == "/old") return HttpResponse::redirect(302, "/new");
//       return HttpResponse::text("hello");
//   });
//   URLRequest request(server.url("/old"));
//
// Requests are read by the device's HTTPRequestParser within `limits`; what it refuses gets
// its status (400, 413, 431) and the connection is closed, without reaching the handler.
// Request bodies must come with Content-Length. Destroying the server cuts open connections
// and waits for all its threads. SIGPIPE is ignored in the process from the first server on.
class LocalHttpServer {
public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;

    explicit LocalHttpServer(Handler handler, const SelfSignedCertificate* certificate = nullptr,
                             LocalHttpServerLimits limits = {});
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return connections_.port(); }
    // "http://127.0.0.1:<port><path>" ("https" with TLS).
    std::string url(std::string_view path = "/") const;

    // Every request read so far, in arrival order.
    std::vector<HttpRequest> requests() const;
    std::size_t requestCount() const;
    // Answers cut short because the client closed the connection while the body was going out.
    std::size_t abandonedAnswers() const;

    // A port on 127.0.0.1 with nothing listening (connecting to it is refused).
    static int closedPort();

private:
    class Connection;

    void serve(int socket);
    // Reads the next request; false when the connection is to close.
    bool readRequest(Connection& connection, HTTPRequestParser& parser, std::string& unread,
                     HttpRequest& request);
    // Sends `response`; answers whether the connection serves another request.
    bool answer(Connection& connection, const HttpRequest& request, const HttpResponse& response);
    // Answers false when the server stops during the wait.
    bool pause(Duration duration);

    Handler handler_;
    LocalHttpServerLimits limits_;
    ssl_ctx_st* tls_ = nullptr;

    mutable std::mutex mutex_;
    std::condition_variable stopping_;
    bool stopped_ = false;
    std::vector<HttpRequest> requests_;
    std::size_t abandoned_ = 0;
    LoopbackServer connections_; // last: stops before the rest goes
};

} // namespace quillet::sandbox
