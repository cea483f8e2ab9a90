#pragma once

#include "platform/foundation/Error.h"

#include <string>

namespace quillet {

// Writes "[Pavo] <message>" to the developer log, as every line of the ad client reads.
void pavoLog(const std::string& message);

// An error made by the ad client itself: the message is its domain, its code is -1 and it
// carries no user information.
Error pavoClientError(const std::string& message);

// "Fail with error: <what the error says>. <its user information>", the client's failure line.
std::string pavoFailureText(const Error& error);

} // namespace quillet
