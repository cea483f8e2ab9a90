/*
 * Forwards an edition's configuration to the install tracker, the ad client and the connect
 * client. Each method hands the client its addresses before starting it, and copies the edition's
 * text fields into std::string for every call.
 */
#include "app/ClientStartup.h"

#include "app/Editions.h"
#include "ar/ARAPI.h"
#include "jovex/JovexConnect.h"
#include "pavo/PavoAds.h"
#include "pavo/PavoSessionManager.h"

#include <string>

namespace quillet {

void ClientStartup::startInstallTracker(const Edition& edition) {
    const auto& v = edition.arValues;
    ARAPI::setReportURL(std::string(edition.arReportURL));
    // arValues is read at indexes 0 to 4, so it must hold at least five entries, passed in that
    // order.
    ARAPI::initialize(v[0], v[1], v[2], v[3], v[4]);
}

void ClientStartup::startAdSession(const Edition& edition) {
    PavoSessionManager::setServerAddresses(std::string(edition.pavoBaseURL),
                                           std::string(edition.pavoWebAddress));
    PavoAds::startSessionWithAppID(std::string(edition.pavoAppId));
}

void ClientStartup::requestConnect(const Edition& edition) {
    JovexConnect::setBaseURLs(std::string(edition.jovexBaseURL),
                              std::string(edition.jovexSecondaryBaseURL));
    JovexConnect::requestJovexConnectSecretKey(std::string(edition.jovexAppId),
                                               std::string(edition.jovexSecretKey));
}

} // namespace quillet
