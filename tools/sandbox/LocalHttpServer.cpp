#include "sandbox/LocalHttpServer.h"

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <stdexcept>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillet::sandbox {

namespace {

const char* reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

bool sameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

sockaddr_in loopback(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundSocket(sockaddr_in& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("LocalHttpServer: cannot bind a port on 127.0.0.1");
    }
    return fd;
}

} // namespace

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [fieldName, value] : headers)
        if (sameName(fieldName, name)) return value;
    return {};
}

std::string HttpRequest::path() const {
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

// One client connection, plain or TLS.
class LocalHttpServer::Connection {
public:
    Connection(int socket, SSL_CTX* tls) : socket_(socket) {
        if (!tls) return;
        ssl_ = SSL_new(tls);
        SSL_set_fd(ssl_, socket);
        if (SSL_accept(ssl_) != 1) {
            ERR_clear_error();
            failed_ = true;
        }
    }
    ~Connection() {
        if (ssl_) SSL_free(ssl_);
    }

    bool failed() const { return failed_; }

    // Reads some bytes into `buffer`; false at the end of the stream or on an error.
    bool readSome(std::string& buffer) {
        char chunk[16 * 1024];
        long n = ssl_ ? SSL_read(ssl_, chunk, sizeof chunk) : recv(socket_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }

    bool writeAll(const char* data, std::size_t length) {
        while (length > 0) {
            long n = ssl_ ? SSL_write(ssl_, data, static_cast<int>(length))
                          : send(socket_, data, length, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            length -= static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int socket_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
};

LocalHttpServer::LocalHttpServer(Handler handler, const SelfSignedCertificate* certificate)
    : handler_(std::move(handler)) {
    std::signal(SIGPIPE, SIG_IGN);
    if (certificate) {
        tls_ = SSL_CTX_new(TLS_server_method());
        if (SSL_CTX_use_certificate_file(tls_, certificate->certificatePath().c_str(),
                                         SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(tls_, certificate->keyPath().c_str(), SSL_FILETYPE_PEM) !=
                1) {
            SSL_CTX_free(tls_);
            throw std::runtime_error("LocalHttpServer: cannot load the certificate");
        }
    }
    sockaddr_in address = loopback(0);
    listener_ = boundSocket(address);
    listen(listener_, 64);
    port_ = ntohs(address.sin_port);
    acceptThread_ = std::thread([this] { acceptConnections(); });
}

LocalHttpServer::~LocalHttpServer() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        for (int socket : openSockets_)
            shutdown(socket, SHUT_RDWR);
    }
    stopping_.notify_all();
    shutdown(listener_, SHUT_RDWR);
    acceptThread_.join();
    close(listener_);
    for (std::thread& thread : connectionThreads_)
        thread.join();
    if (tls_) SSL_CTX_free(tls_);
}

int LocalHttpServer::closedPort() {
    sockaddr_in address = loopback(0);
    int fd = boundSocket(address);
    close(fd); // bound but never listening: the port is free and nothing answers on it
    return ntohs(address.sin_port);
}

std::string LocalHttpServer::url(std::string_view path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) +
           std::string(path);
}

std::vector<HttpRequest> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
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

bool LocalHttpServer::pause(double seconds) {
    std::unique_lock lock(mutex_);
    return !stopping_.wait_for(lock, std::chrono::duration<double>(seconds),
                               [this] { return stopped_; });
}

void LocalHttpServer::acceptConnections() {
    while (true) {
        int socket = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
            continue;
        }
        std::lock_guard lock(mutex_);
        if (stopped_) {
            close(socket);
            return;
        }
        openSockets_.insert(socket);
        connectionThreads_.emplace_back([this, socket] { serve(socket); });
    }
}

void LocalHttpServer::serve(int socket) {
    {
        Connection connection(socket, tls_);
        std::string buffer;
        while (!connection.failed()) {
            std::optional<HttpRequest> request = readRequest(connection, buffer);
            if (!request) break;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(*request);
            }
            if (!answer(connection, *request, handler_(*request))) break;
        }
    }
    std::lock_guard lock(mutex_);
    openSockets_.erase(socket);
    close(socket);
}

std::optional<HttpRequest> LocalHttpServer::readRequest(Connection& connection,
                                                        std::string& buffer) {
    std::size_t headEnd;
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos)
        if (!connection.readSome(buffer)) return std::nullopt;
    HttpRequest request;
    std::string_view head(buffer.data(), headEnd);
    std::size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    std::size_t firstSpace = requestLine.find(' ');
    std::size_t secondSpace = requestLine.find(' ', firstSpace + 1);
    request.method = std::string(requestLine.substr(0, firstSpace));
    request.target = std::string(requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1));
    while (lineEnd != std::string_view::npos) {
        std::size_t next = head.find("\r\n", lineEnd + 2);
        std::string_view line = head.substr(lineEnd + 2, next - lineEnd - 2);
        std::size_t colon = line.find(':');
        if (colon != std::string_view::npos)
            request.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                         std::string(trim(line.substr(colon + 1))));
        lineEnd = next;
    }
    buffer.erase(0, headEnd + 4);
    std::string contentLength = request.header("Content-Length");
    std::size_t bodyLength = contentLength.empty() ? 0 : std::stoull(contentLength);
    while (buffer.size() < bodyLength)
        if (!connection.readSome(buffer)) return std::nullopt;
    request.body = buffer.substr(0, bodyLength);
    buffer.erase(0, bodyLength);
    return request;
}

bool LocalHttpServer::answer(Connection& connection, const HttpRequest& request,
                             const HttpResponse& response) {
    if (response.dropWithoutAnswer) return false;
    if (response.delayBeforeAnswer > 0 && !pause(response.delayBeforeAnswer)) return false;

    std::uint64_t length = response.generate ? response.generatedLength : response.body.size();
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " +
                       reasonPhrase(response.status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : response.headers) {
        head += name + ": " + value + "\r\n";
        hasLength = hasLength || sameName(name, "Content-Length");
    }
    if (!hasLength) head += "Content-Length: " + std::to_string(length) + "\r\n";
    head += "\r\n";
    if (!connection.writeAll(head.data(), head.size())) return false;
    if (request.method == "HEAD") length = 0;

    std::uint64_t limit = std::min(length, response.dropAfterBodyBytes.value_or(length));
    std::string piece;
    for (std::uint64_t sent = 0; sent < limit;) {
        if (sent > 0 && response.delayBetweenPieces > 0 && !pause(response.delayBetweenPieces))
            return false;
        std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(response.pieceSize, limit - sent));
        if (response.generate) {
            piece.resize(size);
            response.generate(sent, piece.data(), size);
        } else {
            piece.assign(response.body, static_cast<std::size_t>(sent), size);
        }
        if (!connection.writeAll(piece.data(), size)) {
            std::lock_guard lock(mutex_);
            ++abandoned_;
            return false;
        }
        sent += size;
    }
    return limit == length && !sameName(request.header("Connection"), "close");
}

} // namespace quillet::sandbox
