#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace quillet {

struct HttpRequest {
    std::string method;
    std::string path;                           // without the query
    std::map<std::string, std::string> query;   // decoded
    std::map<std::string, std::string> headers; // names in lower case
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
// written in order by the connection's own thread; the stream closes when the browser goes
// or the server stops.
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

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> queue_;
    std::atomic<bool> open_{true};
};

// A small HTTP/1.1 server on 127.0.0.1 for the screen: one thread accepts, each connection
// is served on a thread of its own and closed after one response (event streams stay open).
// Request heads over 16 KB are refused with 431, bodies over `maxBody` with 413 before they are
// read. Handlers run on connection threads.
class HttpServer {
public:
    // Answers a request, or opens an event stream by calling `openStream`.
    using Handler = std::function<HttpResponse(
        const HttpRequest&, const std::function<std::shared_ptr<EventStream>()>& openStream)>;

    HttpServer(Handler handler, std::size_t maxBody);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Listens on 127.0.0.1:port (0 picks a free port); throws std::runtime_error on failure.
    void start(int port);
    void stop();
    int port() const { return port_; }

private:
    void acceptLoop();
    void serve(int fd);

    Handler handler_;
    std::size_t maxBody_;
    int listenFd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
    int active_ = 0;
    std::map<int, std::shared_ptr<EventStream>> streams_; // by socket
};

} // namespace quillet
