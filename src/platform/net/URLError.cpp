/*
 * Builds the errors of URL loading: each code maps to a fixed description text, and makeURLError
 * packs that text, the failing URL and an optional transport explanation into an Error of
 * kURLErrorDomain.
 */
#include "platform/net/URLError.h"

namespace quillet {

namespace {

// URLErrorUnknown, and any value of the enum type that has no case here, falls out of the switch
// to the closing text.
const char* localizedDescription(URLErrorCode code) {
    switch (code) {
    case URLErrorCancelled:
        return "cancelled";
    case URLErrorBadURL:
        return "bad URL";
    case URLErrorTimedOut:
        return "The request timed out.";
    case URLErrorUnsupportedURL:
        return "unsupported URL";
    case URLErrorCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case URLErrorCannotConnectToHost:
        return "Could not connect to the server.";
    case URLErrorNetworkConnectionLost:
        return "The network connection was lost.";
    case URLErrorHTTPTooManyRedirects:
        return "too many HTTP redirects";
    case URLErrorBadServerResponse:
        return "bad server response";
    case URLErrorCannotDecodeContentData:
        return "cannot decode raw data";
    case URLErrorSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    case URLErrorServerCertificateUntrusted:
        return "The certificate for this server is invalid.";
    case URLErrorUnknown:
        break;
    }
    return "unknown error";
}

} // namespace

Error makeURLError(URLErrorCode code, const std::string& failingURL,
                   const std::string& debugDescription) {
    Error error = Error::make(kURLErrorDomain, code, localizedDescription(code));
    // The failing URL is always stored, even when the text passed in is empty.
    error.userInfo.set(kURLErrorFailingURLStringKey, Value(failingURL));
    // With no explanation given, the debug key is left out of userInfo entirely.
    if (!debugDescription.empty())
        error.userInfo.set(kDebugDescriptionKey, Value(debugDescription));
    return error;
}

} // namespace quillet
