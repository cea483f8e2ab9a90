/*
 * Formats the ad client's log lines and errors: a fixed prefix, client errors with code -1, and
 * the failure text.
 */
#include "pavo/PavoLog.h"

#include "platform/foundation/Log.h"

namespace quillet {

void pavoLog(const std::string& message) {
    logMessage("[Pavo] " + message);
}

Error pavoClientError(const std::string& message) {
    return Error{message, -1, {}};
}

std::string pavoFailureText(const Error& error) {
    return "Fail with error: " + error.message() + ". " + describe(Value(error.userInfo));
}

} // namespace quillet
