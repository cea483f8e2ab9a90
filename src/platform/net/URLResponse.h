#pragma once

#include "platform/net/HTTPHeaderFields.h"

#include <string>

namespace quillet {

// The head of an HTTP answer: the URL it answers, the status code and the header fields
// (repeated fields folded into one, separated by ", "). A plain value.
class URLResponse {
public:
    URLResponse() = default;
    URLResponse(std::string url, int statusCode, HTTPHeaderFields headers)
        : url_(std::move(url)), statusCode_(statusCode), headers_(std::move(headers)) {}

    const std::string& url() const { return url_; }
    int statusCode() const { return statusCode_; }
    const HTTPHeaderFields& allHeaderFields() const { return headers_; }
    const std::string* valueForHTTPHeaderField(std::string_view name) const {
        return headers_.find(name);
    }

private:
    std::string url_;
    int statusCode_ = 0;
    HTTPHeaderFields headers_;
};

} // namespace quillet
