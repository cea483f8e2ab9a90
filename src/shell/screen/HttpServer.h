#pragma once

#include "platform/foundation/Time.h"
#include "platform/net/LoopbackServer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace quillet {

struct HTTPServerRequest;

struct HttpRequest {
    std::string method;
    std::string path;                           // without the query
    std::map<std::string, std::string> query;   // decoded
    std::map<std::string, std::string> headers; // names in lower case; the first of repeats
    std::string body;

    std::string header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    static HttpResponse text(int status, std::string line) {
        return {status, "text/plain; charset=utf-8", std::move(line) + "\n"};
    }
};

// A server-sent-events stream to one browser. Messages are queued from any thread and
// written in order by the connection's own thread; the stream closes when the browser goes,
// when the server drops it for a newer one, or when the server stops.
class EventStream {
public:
    void send(std::string data);
    bool isOpen() const { return open_; }
    // Messages queued and not yet written.
    std::size_t pending() const;

private:
    friend class HttpServer;
    void close();
    bool next(std::string& data); // waits; false once closed
    void delivered();             // a message went out
    std::chrono::steady_clock::time_point lastDelivery() const;

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    std::atomic<bool> open_{true};
    std::chrono::steady_clock::time_point lastDelivery_ = std::chrono::steady_clock::now();
};

// A small HTTP/1.1 server on 127.0.0.1 for the screen. Each connection is served on a pooled
// thread and closed after one response; event streams stay open.
//
// Requests and streams are counted apart, so that open streams never keep a request out:
// at most `maxRequests` connections may be sending a request or waiting for its answer (more
// get 503), and at most `maxStreams` streams are open (a new one closes the stream that has
// gone longest without delivering anything). A request, head and body, has to arrive whole
// within `requestDeadline` of connecting, however slowly its bytes come (408 after).
// Requests are read by HTTPRequestParser: heads over 16 KB get 431, bodies over `maxBody`
// 413 before they are read, malformed requests and paths with control characters 400.
// Handlers run on connection threads.
class HttpServer {
public:
    // Answers a request, or opens an event stream by calling `openStream`.
    using Handler = std::function<HttpResponse(
        const HttpRequest&, const std::function<std::shared_ptr<EventStream>()>& openStream)>;

    struct Limits {
        std::size_t maxBody = 16 * 1024;
        std::size_t maxRequests = 64;
        std::size_t maxStreams = 16;
        Duration requestDeadline = std::chrono::seconds(10);
    };

    HttpServer(Handler handler, Limits limits);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port), or answers why it cannot.
    Expected<void> start(int port);
    void stop();
    int port() const { return connections_.port(); }

private:
    bool admit();
    void serve(int fd);
    enum class Ending { Answered, Refused, Streamed };
    Ending serveRequest(int fd);
    std::shared_ptr<EventStream> openStream(int fd);
    void stream(int fd, EventStream& stream);

    Handler handler_;
    Limits limits_;
    std::mutex mutex_;
    bool stopping_ = false;
    std::size_t requests_ = 0;                            // connections not (yet) streams
    std::map<int, std::shared_ptr<EventStream>> streams_; // by socket
    LoopbackServer connections_;                          // last: stops before the rest goes
};

} // namespace quillet
