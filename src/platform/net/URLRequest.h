#pragma once

#include "platform/foundation/Time.h"
#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"

#include <string>

namespace quillet {

// How a request may use cached answers.
enum class URLRequestCachePolicy {
    // A fresh answer in the shared URLCache serves a GET without the network.
    UseProtocolCachePolicy,
    // Always goes to the server; the answer may still be stored for later requests.
    ReloadIgnoringLocalAndRemoteCacheData,
};

// An HTTP request: absolute URL text, method, header fields, body, time-out and cache rule.
// A plain value; copy it freely.
class URLRequest {
public:
    // How long a request may wait for the server to connect or to send the next bytes.
    static constexpr Duration kDefaultTimeoutInterval = std::chrono::seconds(60);

    URLRequest() = default;
    explicit URLRequest(
        std::string url,
        URLRequestCachePolicy cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy,
        Duration timeoutInterval = kDefaultTimeoutInterval);

    const std::string& url() const { return url_; }
    void setURL(std::string url) { url_ = std::move(url); }

    // "GET" unless set.
    const std::string& httpMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }

    const HTTPHeaderFields& allHTTPHeaderFields() const { return headers_; }
    const std::string* valueForHTTPHeaderField(std::string_view name) const {
        return headers_.find(name);
    }
    void setValueForHTTPHeaderField(std::string value, std::string_view name) {
        headers_.set(name, std::move(value));
    }
    void removeHTTPHeaderField(std::string_view name) { headers_.erase(name); }

    const Bytes& httpBody() const { return body_; }
    void setHTTPBody(Bytes body) { body_ = std::move(body); }
    void setHTTPBody(std::string_view text) { body_.assign(text.begin(), text.end()); }

    // Idle time-out: the request fails with NSURLErrorTimedOut when the server stays silent
    // this long (on the monotonic clock), while connecting or between two pieces of the
    // answer. Non-positive values mean the default.
    Duration timeoutInterval() const { return timeout_; }
    void setTimeoutInterval(Duration timeout) {
        timeout_ = timeout > Duration::zero() ? timeout : kDefaultTimeoutInterval;
    }

    URLRequestCachePolicy cachePolicy() const { return cachePolicy_; }
    void setCachePolicy(URLRequestCachePolicy policy) { cachePolicy_ = policy; }

private:
    std::string url_;
    std::string method_ = "GET";
    HTTPHeaderFields headers_;
    Bytes body_;
    Duration timeout_ = kDefaultTimeoutInterval;
    URLRequestCachePolicy cachePolicy_ = URLRequestCachePolicy::UseProtocolCachePolicy;
};

} // namespace quillet
