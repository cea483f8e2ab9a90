/*
 * Works out the next hop of a redirect. isRedirect accepts only the five redirect statuses when a
 * Location field is present, and nextRequest relies on that field being there. The Location is
 * resolved against the URL that answered, and the request's method and body are kept or turned
 * into a body-less GET by status. An error is returned past the redirect limit or for an
 * unresolvable location.
 */
#include "platform/net/HTTPRedirect.h"

#include "platform/net/URLError.h"

#include <curl/curl.h>
#include <memory>

namespace quillet::HTTPRedirect {

namespace {

std::optional<std::string> resolve(const std::string& base, const std::string& location) {
    // The handle is freed by the unique_ptr on every return path.
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(curl_url(), curl_url_cleanup);
    // Other schemes resolve too; the transfer then refuses them as unsupported.
    if (curl_url_set(url.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK ||
        curl_url_set(url.get(), CURLUPART_URL, location.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
            CURLUE_OK)
        return std::nullopt;
    char* text = nullptr;
    if (curl_url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK) return std::nullopt;
    std::string result(text);
    // The text was allocated by libcurl and has to be released with curl_free.
    curl_free(text);
    return result;
}

} // namespace

bool isRedirect(const URLResponse& response) {
    switch (response.statusCode()) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return response.valueForHTTPHeaderField("Location") != nullptr;
    default:
        return false;
    }
}

Expected<URLRequest> nextRequest(const URLRequest& request, const URLResponse& response,
                                 int redirectsFollowed) {
    // Sixteen hops are allowed; with redirectsFollowed at 16 the next one fails.
    if (redirectsFollowed >= kMaximumRedirects)
        return makeURLError(URLErrorHTTPTooManyRedirects, request.url());
    // Precondition: isRedirect(response) holds, otherwise this dereferences null.
    const std::string& location = *response.valueForHTTPHeaderField("Location");
    std::optional<std::string> target = resolve(response.url(), location);
    if (!target)
        return makeURLError(URLErrorBadURL, request.url(),
                            "Unreadable redirect location: " + location);
    URLRequest next = request;
    next.setURL(*target);
    int status = response.statusCode();
    const std::string& method = request.httpMethod();
    // For example, a 302 keeps PUT, a 303 turns PUT into GET, and HEAD stays HEAD; 307 and 308
    // never change the method.
    bool becomesGet = ((status == 301 || status == 302) && method == "POST") ||
                      (status == 303 && method != "GET" && method != "HEAD");
    if (becomesGet) {
        next.setHTTPMethod("GET");
        next.setHTTPBody(Bytes());
        // With the body gone, its type and length fields would describe data that is no longer
        // sent.
        next.removeHTTPHeaderField("Content-Type");
        next.removeHTTPHeaderField("Content-Length");
    }
    return next;
}

} // namespace quillet::HTTPRedirect
