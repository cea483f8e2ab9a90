#pragma once

#include "platform/foundation/Expected.h"
#include "platform/net/URLRequest.h"
#include "platform/net/URLResponse.h"

#include <optional>

namespace quillet {

// How requests follow redirect answers. URL loading follows them one hop at a time itself
// (so that each hop can be reported), asynchronous and blocking alike.
namespace HTTPRedirect {

// Redirects followed for one request; one more fails it with NSURLErrorHTTPTooManyRedirects.
inline constexpr int kMaximumRedirects = 16;

// Whether `response` sends the client elsewhere: status 301, 302, 303, 307 or 308 with a
// Location field.
bool isRedirect(const URLResponse& response);

// The request for the next hop after the redirect answer `response` to `request`, when
// `redirectsFollowed` redirects have been followed before: the Location resolved against the
// answered URL. 301 and 302 turn a POST into a GET, 303 turns every method but HEAD into a
// GET, both without body or body fields; 307 and 308 keep method and body. An error past the
// redirect limit or when the Location cannot be read.
Expected<URLRequest> nextRequest(const URLRequest& request, const URLResponse& response,
                                 int redirectsFollowed);

} // namespace HTTPRedirect

} // namespace quillet
