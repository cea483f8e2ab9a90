#include "app/ClientStartup.h"

#include "platform/foundation/Log.h"

#include <string>

namespace quillet {

void ClientStartup::startInstallTracker(const std::array<std::int32_t, 5>& values) {
    logLine("Install tracker for store id %d: not in this build, no report sent", values[0]);
}

void ClientStartup::startAdSession(std::string_view appId) {
    logLine("Ad session for app %s: not in this build, no session started",
            std::string(appId).c_str());
}

void ClientStartup::requestConnect(std::string_view appId, std::string_view) {
    logLine("Connect request for app %s: not in this build, nothing sent",
            std::string(appId).c_str());
}

} // namespace quillet
