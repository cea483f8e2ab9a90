/*
 * Drives a single HTTP exchange on a curl easy handle. The constructor applies the request, the
 * HTTPSettings snapshot, the trust bundle and a guard against looking up reserved names. curl then
 * calls onHeader, onData and onProgress while it runs. onHeader assembles the final response head
 * and hands it on once; onData forwards body pieces; every callback refreshes lastActivity_ for
 * the idle time-out. complete or completeWithTimeout then reports the outcome, and completed_
 * makes sure only the first of them reaches the handler.
 */
#include "platform/net/HTTPTransfer.h"

#include "platform/net/URLError.h"

#include <charconv>

namespace quillet {

namespace {

// Collapses curl's result codes into URL error codes; any code not listed becomes URLErrorUnknown.
URLErrorCode errorCodeFor(CURLcode result) {
    switch (result) {
    case CURLE_URL_MALFORMAT:
        return URLErrorBadURL;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return URLErrorUnsupportedURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return URLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT:
        return URLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT:
        return URLErrorTimedOut;
    case CURLE_PEER_FAILED_VERIFICATION:
        return URLErrorServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
        return URLErrorSecureConnectionFailed;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return URLErrorNetworkConnectionLost;
    case CURLE_WEIRD_SERVER_REPLY:
        return URLErrorBadServerResponse;
    case CURLE_BAD_CONTENT_ENCODING:
        return URLErrorCannotDecodeContentData;
    default:
        return URLErrorUnknown;
    }
}

// Names under the reserved top-level domains (RFC 2606 and 6761) stand for hosts that do not
// exist: the device never asks a name server about them.
bool isReservedName(std::string_view host) {
    // A fully qualified "a.test." is treated like "a.test".
    if (host.ends_with('.')) host.remove_suffix(1);
    for (std::string_view domain : {"example", "invalid", "test"}) {
        if (host.size() < domain.size() || !host.ends_with(domain)) continue;
        // The match must cover a whole label: "a.test" and "test" match, "contest" does not.
        if (host.size() == domain.size() || host[host.size() - domain.size() - 1] == '.')
            return true;
    }
    return false;
}

// Whether curl would look up a reserved name for `url`: its own host, or the host a connect-to
// entry ("host:port:toHost:toPort") sends it to.
bool wouldLookUpReservedName(const std::string& url, const std::vector<std::string>& connectTo) {
    CURLU* parsed = curl_url();
    char* hostPart = nullptr;
    char* portPart = nullptr;
    std::string host, port;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &hostPart, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &portPart, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        host = hostPart;
        port = portPart;
    }
    curl_free(hostPart);
    curl_free(portPart);
    curl_url_cleanup(parsed);
    // An unparsable URL is left to curl, which reports it as malformed.
    if (host.empty()) return false;
    // Entries from HTTPSettings are lowercase, so the host must be too before matching.
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Entries name one port ("host:port:") or every port ("host::"); the first match counts.
    std::string onePort = host + ":" + port + ":";
    std::string everyPort = host + "::";
    for (const std::string& entry : connectTo) {
        // The first entry matching either form decides, because curl applies the first match.
        std::size_t skip = entry.starts_with(onePort)     ? onePort.size()
                           : entry.starts_with(everyPort) ? everyPort.size()
                                                          : 0;
        if (skip == 0) continue;
        std::string target = entry.substr(skip);
        // rfind strips the port from "toHost:toPort", leaving the name curl would actually
        // resolve.
        return isReservedName(target.substr(0, target.rfind(':')));
    }
    return isReservedName(host);
}

// Installed as curl's resolver-start callback; a non-zero return makes curl abort the name
// resolution before any query is sent.
int refuseLookup(void*, void*, void*) {
    return 1;
}

// Header lines arrive with their CRLF, so the trailing side also strips CR and LF.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

} // namespace

// settings_ keeps the trust bundle alive for the transfer's lifetime, which the CURL_BLOB_NOCOPY
// blob below requires.
HTTPTransfer::HTTPTransfer(URLRequest request, Handlers handlers)
    : request_(std::move(request)), handlers_(std::move(handlers)), curl_(curl_easy_init()),
      settings_(HTTPSettings::shared().snapshot()),
      lastActivity_(std::chrono::steady_clock::now()) {
    curl_easy_setopt(curl_, CURLOPT_URL, request_.url().c_str());
    curl_easy_setopt(curl_, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects reach the handlers as ordinary responses.
    curl_easy_setopt(curl_, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals, which cannot be used safely on a worker thread.
    curl_easy_setopt(curl_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl_, CURLOPT_ERRORBUFFER, errorBuffer_);
    // An empty string lets curl offer every encoding it supports and decode the body before
    // onData.
    curl_easy_setopt(curl_, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(curl_, CURLOPT_BUFFERSIZE, 256L * 1024);
    // Keeps a proxy's CONNECT reply out of onHeader, so headerLine only sees the server's heads.
    curl_easy_setopt(curl_, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl_, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl_, CURLOPT_HEADERFUNCTION, &HTTPTransfer::onHeader);
    curl_easy_setopt(curl_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(curl_, CURLOPT_WRITEFUNCTION, &HTTPTransfer::onData);
    curl_easy_setopt(curl_, CURLOPT_WRITEDATA, this);
    // Progress is enabled only so onProgress can see upload activity.
    curl_easy_setopt(curl_, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl_, CURLOPT_XFERINFOFUNCTION, &HTTPTransfer::onProgress);
    curl_easy_setopt(curl_, CURLOPT_XFERINFODATA, this);

    const std::string& method = request_.httpMethod();
    const Bytes& body = request_.httpBody();
    if (method == "GET") {
        curl_easy_setopt(curl_, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(curl_, CURLOPT_NOBODY, 1L);
    } else {
        if (method == "POST")
            curl_easy_setopt(curl_, CURLOPT_POST, 1L);
        else
            curl_easy_setopt(curl_, CURLOPT_CUSTOMREQUEST, method.c_str());
        // POST always sets a size, even 0; other methods send a body only when they have one. curl
        // reads the body in place, and it stays owned by request_.
        if (method == "POST" || !body.empty()) {
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDSIZE_LARGE,
                             static_cast<curl_off_t>(body.size()));
            curl_easy_setopt(curl_, CURLOPT_POSTFIELDS, body.data());
        }
    }

    // The body goes out at once: waiting for "100 Continue" would only add a round trip.
    headerList_ = curl_slist_append(headerList_, "Expect:");
    for (const auto& [name, value] : request_.allHTTPHeaderFields())
        headerList_ = curl_slist_append(headerList_,
                                        (value.empty() ? name + ";" : name + ": " + value).c_str());
    curl_easy_setopt(curl_, CURLOPT_HTTPHEADER, headerList_);

    for (const std::string& entry : settings_.connectTo)
        connectTo_ = curl_slist_append(connectTo_, entry.c_str());
    if (connectTo_) curl_easy_setopt(curl_, CURLOPT_CONNECT_TO, connectTo_);
    // Without this guard, a reserved name that no mapping sends elsewhere would reach the name
    // server.
    if (wouldLookUpReservedName(request_.url(), settings_.connectTo))
        curl_easy_setopt(curl_, CURLOPT_RESOLVER_START_FUNCTION, &refuseLookup);
    if (settings_.trustBundle) {
        curl_blob blob{const_cast<char*>(settings_.trustBundle->data()),
                       settings_.trustBundle->size(), CURL_BLOB_NOCOPY};
        curl_easy_setopt(curl_, CURLOPT_CAINFO_BLOB, &blob);
    }
}

HTTPTransfer::~HTTPTransfer() {
    curl_easy_cleanup(curl_);
    curl_slist_free_all(headerList_);
    curl_slist_free_all(connectTo_);
}

// Negative once the idle time has passed, e.g. a 60 s time-out with 45 s idle leaves 15 s.
Duration HTTPTransfer::timeUntilTimeout(std::chrono::steady_clock::time_point now) const {
    return request_.timeoutInterval() - (now - lastActivity_);
}

size_t HTTPTransfer::onHeader(char* buffer, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HTTPTransfer*>(self);
    transfer->lastActivity_ = std::chrono::steady_clock::now();
    transfer->headerLine(std::string_view(buffer, size * count));
    // Returning any count other than the full size would make curl abort the transfer.
    return size * count;
}

void HTTPTransfer::headerLine(std::string_view line) {
    // After the final head, only trailers can arrive here, and they are ignored.
    if (responseDelivered_) return; // trailers of a chunked body
    line = trim(line);
    if (line.starts_with("HTTP/")) {
        std::size_t space = line.find(' ');
        // A new status line starts a new head, discarding the fields of an interim one; "HTTP/1.1
        // 200 OK" parses to 200.
        status_ = 0;
        if (space != std::string_view::npos)
            std::from_chars(line.data() + space + 1, line.data() + line.size(), status_);
        headers_ = HTTPHeaderFields();
        return;
    }
    if (line.empty()) {
        // 1xx heads, such as "100 Continue", never reach the response handler.
        if (status_ < 200) return; // an interim head; the real one follows
        responseDelivered_ = true;
        handlers_.response(URLResponse(request_.url(), status_, std::move(headers_)));
        return;
    }
    std::size_t colon = line.find(':');
    // Lines without a colon are dropped.
    if (colon == std::string_view::npos) return;
    headers_.add(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
}

size_t HTTPTransfer::onData(char* buffer, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<HTTPTransfer*>(self);
    transfer->lastActivity_ = std::chrono::steady_clock::now();
    auto* bytes = reinterpret_cast<const std::uint8_t*>(buffer);
    // The bytes are copied, since curl reuses its buffer after the callback returns.
    transfer->handlers_.data(Bytes(bytes, bytes + size * count));
    return size * count;
}

int HTTPTransfer::onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded) {
    // Received bytes already count in onHeader and onData; sent bytes count here.
    auto* transfer = static_cast<HTTPTransfer*>(self);
    // Activity counts only when the sent total grows, because curl calls this periodically even
    // while idle.
    if (uploaded != transfer->uploaded_) {
        transfer->uploaded_ = uploaded;
        transfer->lastActivity_ = std::chrono::steady_clock::now();
    }
    // Zero lets the transfer continue.
    return 0;
}

void HTTPTransfer::complete(CURLcode result) {
    if (completed_) return;
    completed_ = true;
    // A clean curl result without a final head, e.g. only 1xx heads, still counts as a bad server
    // response.
    if (result == CURLE_OK && responseDelivered_) {
        handlers_.complete({});
        return;
    }
    URLErrorCode code = result == CURLE_OK ? URLErrorBadServerResponse : errorCodeFor(result);
    // curl's error buffer usually holds the more specific message; the generic text for the code
    // is the fallback.
    std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(result);
    handlers_.complete(makeURLError(code, request_.url(), detail));
}

void HTTPTransfer::completeWithTimeout() {
    // Shares completed_ with complete, so whichever ends the transfer first reports it.
    if (completed_) return;
    completed_ = true;
    handlers_.complete(makeURLError(
        URLErrorTimedOut, request_.url(),
        "No bytes for " + std::to_string(request_.timeoutInterval().count()) + " seconds"));
}

} // namespace quillet
