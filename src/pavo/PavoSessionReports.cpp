/*
 * Sends the two session reports to the ad server under the stored base URL. Each report posts the
 * device's facts as JSON to "sessions.json" or "install.json" under the application's path. The
 * install report is skipped without a network, with an invalid ID, or once the defaults key is
 * set. The server's status decides whether that key turns true and which delegate callback runs.
 */
#include "pavo/PavoSessionReports.h"

#include "pavo/PavoDeviceInfo.h"
#include "pavo/PavoLog.h"
#include "pavo/PavoSessionManager.h"
#include "platform/foundation/UserDefaults.h"

namespace quillet {

namespace {
std::string mobileAppURL(const std::string& appID, const char* report) {
    return PavoSessionManager::sharedManager().baseURL() + "/api/v4/mobile_apps/" + appID + "/" +
           report;
}
} // namespace

void PavoSessionStarter::startSessionWithAppID(const std::string& appID) {
    postToUrl(PavoDeviceInfo().toPavoJsonEntity(), urlStringForAppID(appID));
}

std::string PavoSessionStarter::urlStringForAppID(const std::string& appID) {
    return mobileAppURL(appID, "sessions.json");
}

void PavoInstaller::registerInstallWithAppID(const std::string& appID) {
    // Without a network the delegate gets a client error here, before any request is sent.
    if (!PavoSessionManager::checkNetworkConnectionWithDelegate(delegate_)) return;
    if (!PavoSessionManager::validateAppID(appID)) return;
    // A previous accepted registration, in any run, ends the install report here.
    if (UserDefaults::standardUserDefaults().boolForKey(kDidInstallKey)) return;
    postToUrl(PavoDeviceInfo().toPavoJsonEntity(), urlStringForAppID(appID));
}

std::string PavoInstaller::urlStringForAppID(const std::string& appID) {
    return mobileAppURL(appID, "install.json");
}

void PavoInstaller::connectionDidReceiveResponse(URLConnection& connection,
                                                 const URLResponse& response) {
    // The base class handles the response first; only then is the status judged.
    PavoPoster::connectionDidReceiveResponse(connection, response);
    int status = response.statusCode();
    // Only 200, 202 and 204 count as accepted; any other status, 201 included, reports a failure
    // and leaves the key false, so the next start sends again.
    if (status == 200 || status == 202 || status == 204)
        installReceivedWithMessage("App successfully registered in Pavo servers");
    else
        installFailedWithNessage("App can't be registered in Pavo servers");
}

void PavoInstaller::installReceivedWithMessage(const std::string& message) {
    // The key is set before the delegate hears of it, so a delegate that starts again finds the
    // install done.
    UserDefaults::standardUserDefaults().setBool(true, kDidInstallKey);
    if (!message.empty()) pavoLog(message);
    if (delegate_) delegate_->installDidReceive();
}

void PavoInstaller::installFailedWithNessage(const std::string& message) {
    if (!message.empty()) pavoLog(message);
    if (delegate_) delegate_->installDidFail();
}

void PavoAdvertiser::registerInstallWithAppIDWithDelegate(
    const std::string& appID, std::shared_ptr<PavoAdsDelegate> delegate) {
    // The local pointer is the only one shown here; it goes when this function returns.
    auto installer = std::make_shared<PavoInstaller>();
    installer->setDelegate(std::move(delegate));
    installer->registerInstallWithAppID(appID);
}

} // namespace quillet
