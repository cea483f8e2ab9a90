#include "shell/screen/HttpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet {

namespace {

constexpr std::size_t kMaxHead = 16 * 1024;
constexpr int kMaxConnections = 64;

const char* reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void sendResponse(int fd, const HttpResponse& r) {
    std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) +
                       "\r\nContent-Type: " + r.contentType +
                       "\r\nContent-Length: " + std::to_string(r.body.size()) +
                       "\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff"
                       "\r\nConnection: close\r\n\r\n";
    head += r.body;
    sendAll(fd, head.data(), head.size());
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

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

// Parses the request line and headers; false for a malformed head.
bool parseHead(const std::string& head, HttpRequest& request) {
    std::size_t lineEnd = head.find("\r\n");
    std::string line = head.substr(0, lineEnd);
    std::size_t s1 = line.find(' '), s2 = line.rfind(' ');
    if (s1 == std::string::npos || s2 == s1) return false;
    request.method = line.substr(0, s1);
    std::string target = line.substr(s1 + 1, s2 - s1 - 1);
    if (line.compare(s2 + 1, 5, "HTTP/") != 0 || target.empty() || target[0] != '/') return false;
    std::size_t q = target.find('?');
    request.path = percentDecode(target.substr(0, q));
    if (q != std::string::npos) {
        std::string_view query(target);
        query.remove_prefix(q + 1);
        while (!query.empty()) {
            std::size_t amp = query.find('&');
            std::string_view pair = query.substr(0, amp);
            std::size_t eq = pair.find('=');
            request.query[percentDecode(pair.substr(0, eq))] =
                eq == std::string_view::npos ? "" : percentDecode(pair.substr(eq + 1));
            if (amp == std::string_view::npos) break;
            query.remove_prefix(amp + 1);
        }
    }
    std::size_t pos = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
    while (pos < head.size()) {
        std::size_t end = head.find("\r\n", pos);
        if (end == std::string::npos) end = head.size();
        std::string field = head.substr(pos, end - pos);
        pos = end + 2;
        if (field.empty()) break;
        std::size_t colon = field.find(':');
        if (colon == std::string::npos) return false;
        std::string name = field.substr(0, colon);
        for (char& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t v = field.find_first_not_of(" \t", colon + 1);
        std::size_t ve = field.find_last_not_of(" \t");
        request.headers[name] = v == std::string::npos ? "" : field.substr(v, ve - v + 1);
    }
    return true;
}

} // namespace

void EventStream::send(std::string data) {
    {
        std::lock_guard lock(mutex_);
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
    if (!open_) return false;
    data = std::move(queue_.front());
    queue_.pop_front();
    return true;
}

HttpServer::HttpServer(Handler handler, std::size_t maxBody)
    : handler_(std::move(handler)), maxBody_(maxBody) {}

HttpServer::~HttpServer() {
    stop();
}

void HttpServer::start(int port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        ::listen(listenFd_, 16) < 0) {
        std::string why = std::strerror(errno);
        ::close(listenFd_);
        listenFd_ = -1;
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
}

void HttpServer::stop() {
    if (listenFd_ < 0) return;
    stopping_ = true;
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    ::close(listenFd_);
    listenFd_ = -1;
    std::unique_lock lock(mutex_);
    for (auto& [fd, stream] : streams_) {
        stream->close();
        ::shutdown(fd, SHUT_RDWR);
    }
    idle_.wait(lock, [&] { return active_ == 0; });
}

void HttpServer::acceptLoop() {
    // The device's main thread handles the stop signals.
    sigset_t set;
    sigfillset(&set);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    while (!stopping_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        {
            std::lock_guard lock(mutex_);
            if (active_ >= kMaxConnections || stopping_) {
                sendResponse(fd, HttpResponse::text(503, "Too many connections."));
                ::close(fd);
                continue;
            }
            ++active_;
        }
        std::thread([this, fd] {
            serve(fd);
            ::close(fd);
            std::lock_guard lock(mutex_);
            streams_.erase(fd);
            --active_;
            idle_.notify_all();
        }).detach();
    }
}

void HttpServer::serve(int fd) {
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);

    std::string buffer;
    std::size_t headEnd;
    char chunk[4096];
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHead) {
            sendResponse(fd, HttpResponse::text(431, "Request head too large."));
            return;
        }
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
    HttpRequest request;
    if (!parseHead(buffer.substr(0, headEnd + 2), request)) {
        sendResponse(fd, HttpResponse::text(400, "Malformed request."));
        return;
    }
    std::size_t length = 0;
    if (std::string cl = request.header("content-length"); !cl.empty()) {
        char* end = nullptr;
        unsigned long long value = std::strtoull(cl.c_str(), &end, 10);
        if (*end != '\0' || cl[0] == '-') {
            sendResponse(fd, HttpResponse::text(400, "Bad Content-Length."));
            return;
        }
        if (value > maxBody_) {
            sendResponse(fd, HttpResponse::text(413, "Request body over " +
                                                         std::to_string(maxBody_ / 1024) + " KB."));
            return;
        }
        length = static_cast<std::size_t>(value);
    } else if (!request.header("transfer-encoding").empty()) {
        sendResponse(fd, HttpResponse::text(400, "Chunked bodies are not accepted."));
        return;
    }
    request.body = buffer.substr(headEnd + 4);
    while (request.body.size() < length) {
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        request.body.append(chunk, static_cast<std::size_t>(n));
    }
    request.body.resize(length);

    std::shared_ptr<EventStream> stream;
    auto openStream = [&] {
        stream = std::make_shared<EventStream>();
        std::lock_guard lock(mutex_);
        streams_[fd] = stream;
        if (stopping_) stream->close();
        return stream;
    };
    HttpResponse response = handler_(request, openStream);
    if (!stream) {
        sendResponse(fd, response);
        return;
    }
    static const char head[] = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\n"
                               "Cache-Control: no-store\r\nConnection: keep-alive\r\n\r\n";
    if (!sendAll(fd, head, sizeof head - 1)) {
        stream->close();
        return;
    }
    std::string data;
    while (stream->next(data)) {
        if (!sendAll(fd, data.data(), data.size())) break;
    }
    stream->close();
}

} // namespace quillet
