#pragma once

#include "platform/foundation/Expected.h"
#include "platform/net/HTTPSettings.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <chrono>
#include <curl/curl.h>
#include <functional>
#include <optional>

namespace quillet {

// One HTTP exchange on a curl handle: a single request and its answer. Redirects are not
// followed here; the caller sees the redirect answer and decides. Part of the net module's
// machinery: URLConnection runs transfers on the NetworkThread.
//
// The handlers run on the thread that drives the transfer (the network thread), in order:
// `response` once with the final head (interim 1xx heads are skipped), `data` zero or more
// times with the body pieces, then `complete` exactly once with success or the transport
// error. A transfer removed before its end calls nothing more.
class HTTPTransfer {
public:
    struct Handlers {
        std::function<void(URLResponse)> response;
        std::function<void(Bytes)> data;
        std::function<void(Expected<void>)> complete;
    };

    HTTPTransfer(URLRequest request, Handlers handlers);
    ~HTTPTransfer();
    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    CURL* handle() const { return curl_; }

    // Time left before the request's idle time-out, counted from the last bytes sent or
    // received (or from the transfer's creation).
    Duration timeUntilTimeout(std::chrono::steady_clock::time_point now) const;

    // Ends the transfer with curl's result.
    void complete(CURLcode result);
    // Ends the transfer with NSURLErrorTimedOut.
    void completeWithTimeout();

private:
    static size_t onHeader(char* buffer, size_t size, size_t count, void* self);
    static size_t onData(char* buffer, size_t size, size_t count, void* self);
    static int onProgress(void* self, curl_off_t downloadTotal, curl_off_t downloaded,
                          curl_off_t uploadTotal, curl_off_t uploaded);
    void headerLine(std::string_view line);

    URLRequest request_;
    Handlers handlers_;
    CURL* curl_ = nullptr;
    curl_slist* headerList_ = nullptr;
    curl_slist* connectTo_ = nullptr;
    HTTPSettings::Snapshot settings_;
    char errorBuffer_[CURL_ERROR_SIZE] = {};

    int status_ = 0;
    HTTPHeaderFields headers_;
    bool responseDelivered_ = false;
    bool completed_ = false;
    curl_off_t uploaded_ = 0;
    std::chrono::steady_clock::time_point lastActivity_;
};

} // namespace quillet
