#include "app/ClientStartup.h"

#include "app/Editions.h"
#include "ar/ARAPI.h"
#include "jovex/JovexConnect.h"
#include "platform/foundation/Log.h"

#include <string>

namespace quillet {

void ClientStartup::startInstallTracker(const Edition& edition) {
    const auto& v = edition.arValues;
    ARAPI::setReportURL(std::string(edition.arReportURL));
    ARAPI::initialize(v[0], v[1], v[2], v[3], v[4]);
}

void ClientStartup::startAdSession(std::string_view appId) {
    logLine("Ad session for app %s: not in this build, no session started",
            std::string(appId).c_str());
}

void ClientStartup::requestConnect(const Edition& edition) {
    JovexConnect::setBaseURLs(std::string(edition.jovexBaseURL),
                              std::string(edition.jovexSecondaryBaseURL));
    JovexConnect::requestJovexConnectSecretKey(std::string(edition.jovexAppId),
                                               std::string(edition.jovexSecretKey));
}

} // namespace quillet
