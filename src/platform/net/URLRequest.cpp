/*
 * Builds a request, sending the time-out through setTimeoutInterval so non-positive values become
 * the default.
 */
#include "platform/net/URLRequest.h"

namespace quillet {

URLRequest::URLRequest(std::string url, URLRequestCachePolicy cachePolicy, Duration timeoutInterval)
    : url_(std::move(url)), cachePolicy_(cachePolicy) {
    setTimeoutInterval(timeoutInterval);
}

} // namespace quillet
