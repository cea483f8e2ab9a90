#pragma once

#include "platform/net/URLConnection.h"

#include <future>
#include <optional>
#include <string>

namespace quillet::testing {

// What a blocking request to a sandbox server came back with.
struct Answer {
    int status = 0;
    std::string body;
    std::string contentType;
    std::optional<Error> error;
};

// Sends `request` from a thread of its own, as the blocking request must not run on the main
// thread.
inline Answer send(URLRequest request) {
    return std::async(
               std::launch::async,
               [request] {
                   Answer answer;
                   URLResponse response;
                   Error error;
                   auto body = URLConnection::sendSynchronousRequest(request, &response, &error);
                   if (!body) answer.error = error;
                   answer.status = response.statusCode();
                   if (const std::string* type = response.valueForHTTPHeaderField("Content-Type"))
                       answer.contentType = *type;
                   if (body) answer.body.assign(body->begin(), body->end());
                   return answer;
               })
        .get();
}

} // namespace quillet::testing
