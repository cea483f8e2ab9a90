/*
 * Serves one HTTP request per loopback connection and keeps server-sent-event streams open.
 * LoopbackServer runs serve on a pooled thread for each admitted connection. serveRequest reads
 * the request with HTTPRequestParser under a single deadline, turns it into an HttpRequest and
 * passes it to the handler, which either returns a response or calls openStream. Opening a stream
 * moves the connection from the requests_ count into streams_, and stream then writes queued
 * EventStream messages until it closes. mutex_ guards requests_, streams_ and stopping_, which
 * admit, serve, openStream and stop all share.
 */
#include "shell/screen/HttpServer.h"

#include "platform/net/HTTPRequestParser.h"

#include <algorithm>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace quillet {

namespace {

// Head limit given to the parser; bodies are bounded by limits_.maxBody instead.
constexpr std::size_t kMaxHead = 16 * 1024;
// A browser that takes longer than this to take one answer or update is given up.
constexpr auto kWriteTimeout = std::chrono::seconds(30);

// Each call starts a fresh deadline, so every response and every stream message gets its own 30
// seconds.
SocketDeadline writeDeadline() {
    return std::chrono::steady_clock::now() + kWriteTimeout;
}

// Content-Length and Connection: close match the one-response-per-connection rule.
std::string responseText(const HttpResponse& r) {
    std::string text = "HTTP/1.1 " + std::to_string(r.status) + " " + httpReasonPhrase(r.status) +
                       "\r\nContent-Type: " + r.contentType +
                       "\r\nContent-Length: " + std::to_string(r.body.size()) +
                       "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
                       "\r\nConnection: close\r\n\r\n";
    return text + r.body;
}

void sendResponse(int fd, const HttpResponse& r) {
    sendAllBefore(fd, responseText(r), writeDeadline());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "a%2Fb+c" decodes to "a/b c"; a '%' without two hex digits after it is kept as it is, so "%4"
// stays "%4".
std::string percentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        } else if (s[i] == '+') {
            out += ' ';
        } else {
            out += s[i];
        }
    }
    return out;
}

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The screen's view of a parsed request; false for a target that is no path or whose path
// decodes to control characters (a NUL would cut the file name the path names).
bool makeRequest(HTTPServerRequest&& parsed, HttpRequest& request) {
    std::string_view target(parsed.target);
    // Targets in absolute form or "*" are refused here.
    if (target.empty() || target[0] != '/') return false;
    request.method = std::move(parsed.method);
    std::size_t q = target.find('?');
    // The path is decoded before the control-character check, so an encoded "%00" is caught too.
    request.path = percentDecode(target.substr(0, q));
    if (hasControlCharacter(request.path)) return false;
    if (q != std::string_view::npos) {
        std::string_view query = target.substr(q + 1);
        while (!query.empty()) {
            std::size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            std::size_t eq = pair.find('=');
            // A later repeat of a query key overwrites the earlier one ("a=1&a=2" gives "2"), and
            // a key without '=' maps to "".
            request.query[percentDecode(pair.substr(0, eq))] =
                eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    for (auto& [name, value] : parsed.fields) {
        std::string lower = name;
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // emplace does not replace, so the first of repeated header names wins.
        request.headers.emplace(std::move(lower), std::move(value));
    }
    request.body = std::move(parsed.body);
    return true;
}

} // namespace

void EventStream::send(std::string data) {
    {
        std::lock_guard lock(mutex_);
        // Messages sent after close are dropped, so producers need not check isOpen first.
        if (!open_) return;
        queue_.push_back(std::move(data));
    }
    ready_.notify_one();
}

std::size_t EventStream::pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void EventStream::close() {
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    ready_.notify_all();
}

bool EventStream::next(std::string& data) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return !queue_.empty() || !open_; });
    // Closing wins over queued messages: whatever is still queued is never written.
    if (!open_) return false;
    data = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

void EventStream::delivered() {
    std::lock_guard lock(mutex_);
    // openStream drops the stream with the oldest stamp; it starts at construction, so a stream
    // that has delivered nothing counts from its opening.
    lastDelivery_ = std::chrono::steady_clock::now();
}

std::chrono::steady_clock::time_point EventStream::lastDelivery() const {
    std::lock_guard lock(mutex_);
    return lastDelivery_;
}

// With the default limits the first figure is 64 + 2 × 16 = 96.
HttpServer::HttpServer(Handler handler, Limits limits)
    : handler_(std::move(handler)), limits_(limits),
      connections_(
          [this](int fd) { serve(fd); },
          [](int fd) { sendResponse(fd, HttpResponse::text(503, "Too many connections.")); },
          // Streams dropped for newer ones may still be winding down: room for them.
          {limits.maxRequests + 2 * limits.maxStreams, [this] { return admit(); }}) {}

HttpServer::~HttpServer() {
    stop();
}

Expected<void> HttpServer::start(int port) {
    return connections_.start(port);
}

void HttpServer::stop() {
    {
        std::lock_guard lock(mutex_);
        // stopping_ makes any stream opened afterwards start closed.
        stopping_ = true;
        for (auto& [fd, stream] : streams_)
            stream->close();
    }
    // Called after releasing mutex_, which connection threads take as they finish in serve.
    connections_.stop();
}

bool HttpServer::admit() {
    std::lock_guard lock(mutex_);
    // A slot taken here is given back by serve for answered or refused connections, or by
    // openStream when the connection becomes a stream.
    if (requests_ >= limits_.maxRequests) return false;
    ++requests_;
    return true;
}

void HttpServer::serve(int fd) {
    Ending ending = serveRequest(fd);
    {
        std::lock_guard lock(mutex_);
        // A dropped stream's socket is only shut down, so its fd cannot yet belong to another
        // connection and this erase cannot remove another stream.
        if (ending == Ending::Streamed)
            streams_.erase(fd); // unless it was dropped already
        else
            --requests_; // a stream stopped counting as a request when it opened
    }
    // A refused client may still be sending: what comes is read and dropped for a while, so
    // that it sees the answer instead of a reset, without taking a request's place.
    if (ending == Ending::Refused) finishSending(fd);
}

HttpServer::Ending HttpServer::serveRequest(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    auto refuse = [fd](int status, const std::string& why) {
        sendResponse(fd, HttpResponse::text(status, why));
        return Ending::Refused;
    };

    // One deadline for the whole request, so that a client sending a byte now and then cannot
    // hold the connection.
    auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(limits_.requestDeadline);
    HTTPRequestParser parser({kMaxHead, limits_.maxBody});
    char chunk[4096];
    while (parser.status() == HTTPRequestParser::Status::Incomplete) {
        long n = receiveBefore(fd, chunk, sizeof chunk, deadline);
        // A timeout gets 408; a closed or failed connection before that ends with nothing sent.
        if (n < 0 && std::chrono::steady_clock::now() >= deadline)
            return refuse(408, "The request came too slowly.");
        if (n <= 0) return Ending::Answered;
        parser.feed({chunk, static_cast<std::size_t>(n)}); // one request per connection
    }
    if (parser.status() == HTTPRequestParser::Status::Refused)
        return refuse(parser.refusalStatus(), parser.refusalReason());
    HttpRequest request;
    if (!makeRequest(parser.take(), request)) return refuse(400, "Malformed request.");

    std::shared_ptr<EventStream> opened;
    // The lambda records the stream in opened as well as returning it; once a stream is opened the
    // handler's response is not sent.
    HttpResponse response = handler_(request, [&] { return opened = openStream(fd); });
    if (!opened) {
        sendResponse(fd, response);
        return Ending::Answered;
    }
    stream(fd, *opened);
    return Ending::Streamed;
}

std::shared_ptr<EventStream> HttpServer::openStream(int fd) {
    auto stream = std::make_shared<EventStream>();
    std::lock_guard lock(mutex_);
    // The stream is still registered; its writer sends the head and then finds it closed.
    if (stopping_) stream->close();
    // For example, with maxStreams 16 a seventeenth stream closes the one longest without a
    // delivery and shuts its socket, so its writer's blocked send fails.
    if (!streams_.empty() && streams_.size() >= limits_.maxStreams) {
        auto quietest = std::min_element(streams_.begin(), streams_.end(), [](auto& a, auto& b) {
            return a.second->lastDelivery() < b.second->lastDelivery();
        });
        quietest->second->close();
        ::shutdown(quietest->first, SHUT_RDWR); // its socket stays open until its thread ends
        streams_.erase(quietest);
    }
    streams_[fd] = stream;
    // The connection stops counting as a request here, so open streams never keep requests out.
    --requests_;
    return stream;
}

void HttpServer::stream(int fd, EventStream& stream) {
    // No Content-Length: the body is the open-ended event stream.
    static const char head[] = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                               "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n";
    if (sendAllBefore(fd, std::string_view(head, sizeof head - 1), writeDeadline())) {
        std::string data;
        // The loop ends when the stream closes or a write fails or runs past its deadline;
        // delivered stamps the time that eviction compares.
        while (stream.next(data) && sendAllBefore(fd, data, writeDeadline()))
            stream.delivered();
    }
    // Closing here makes later send calls drop their messages instead of queueing them for a
    // finished connection.
    stream.close();
}

} // namespace quillet
