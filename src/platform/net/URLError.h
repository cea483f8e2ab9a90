#pragma once

#include "platform/foundation/Error.h"

#include <cstdint>
#include <string>

namespace quillet {

// Transport failures of URL loading are quillet::Error values in this domain.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
// User-info key holding the URL text of the request that failed.
inline constexpr const char* kURLErrorFailingURLStringKey = "NSErrorFailingURLStringKey";
// User-info key holding the transport's own explanation, for the developer log.
inline constexpr const char* kDebugDescriptionKey = "NSDebugDescription";

// Codes of kURLErrorDomain, with the values the phone platform uses.
enum URLErrorCode : std::int64_t {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorHTTPTooManyRedirects = -1007,
    URLErrorBadServerResponse = -1011,
    URLErrorCannotDecodeContentData = -1016,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
};

// An error of kURLErrorDomain with the code's localized description, the failing URL and,
// when given, the transport's explanation.
Error makeURLError(URLErrorCode code, const std::string& failingURL,
                   const std::string& debugDescription = {});

} // namespace quillet
