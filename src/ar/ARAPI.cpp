/*
 * Builds and sends the install and engagement reports. initialize stores the app values under the
 * shared lock, creates the singleton and queues an install report on the serial queue.
 * registerEngagement sets the action identifier and sends its report on a detached thread.
 * reportURL copies the shared values under the lock, then builds the query from device identifiers
 * and MD5 digests keyed with appSecret. sendReport makes a blocking GET and logs only a successful
 * reply.
 */
#include "ar/ARAPI.h"

#include "identity/HardwareIdentifiers.h"
#include "identity/SharedUDID.h"
#include "platform/crypto/Digest.h"
#include "platform/device/DeviceIdentifiers.h"
#include "platform/foundation/Log.h"
#include "platform/net/URLConnection.h"

#include <thread>

namespace quillet {

namespace {

// The process-wide values, written by the class operations on the main thread and read by the
// reports on their threads. The lock and the address are never destroyed: a report may still
// run while the process exits.
std::mutex& statics = *new std::mutex();
std::int32_t appId_ = 0;
std::int32_t appSecret_A_ = 0;
std::int32_t appSecret_B_ = 0;
std::int32_t appSecret_C_ = 0;
std::int32_t appSecret_D_ = 0;
bool use_ark = false;
ARAPI* ARInstance_ = nullptr;
std::string& AR_URL = *new std::string();

OperationQueue& ARTasksQueue() {
    // With one concurrent operation, install reports run one at a time in the order they were
    // queued.
    static auto* queue = new OperationQueue(1); // serial; never destroyed
    return *queue;
}

std::string upperMD5(const std::string& text) {
    std::string digest = Digest::md5Hex(text);
    for (char& c : digest)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return digest;
}

// The device's unique identifier; empty when the device has none.
std::string uniqueIdentifier() {
    auto identifiers = DeviceIdentifiers::current();
    // The result is empty when there are no identifiers or no unique identifier.
    return identifiers ? identifiers->uniqueIdentifier.value_or("") : std::string();
}

} // namespace

void ARAPI::setReportURL(std::string url) {
    std::lock_guard lock(statics);
    AR_URL = std::move(url);
}

ARAPI& ARAPI::initialize(std::int32_t appId, std::int32_t a, std::int32_t b, std::int32_t c,
                         std::int32_t d) {
    ARAPI* instance;
    {
        std::lock_guard lock(statics);
        appId_ = appId;
        appSecret_A_ = a;
        appSecret_B_ = b;
        appSecret_C_ = c;
        appSecret_D_ = d;
        // Repeated calls reuse one instance but overwrite the values and queue another install
        // report.
        if (!ARInstance_) ARInstance_ = new ARAPI(); // never destroyed
        instance = ARInstance_;
    }
    // The report reads actionId_ when it runs, so a registerEngagement that comes first can change
    // the value it sends.
    instance->engagementLevel(0);
    instance->begin();
    return *instance;
}

void ARAPI::registerEngagement(std::int32_t actionId) {
    // Returns without reporting while no instance exists.
    ARAPI* instance = instanceARAPI();
    if (!instance) return;
    instance->setActionId_(actionId);
    instance->engage();
}

void ARAPI::configureUDID(bool useUniqueIdentifier) {
    std::lock_guard lock(statics);
    if (!ARInstance_) ARInstance_ = new ARAPI();
    // The flag is stored inverted: use_ark true means the hardware address names the device.
    use_ark = !useUniqueIdentifier;
}

ARAPI* ARAPI::instanceARAPI() {
    std::lock_guard lock(statics);
    return ARInstance_;
}

void ARAPI::reportAppInstalledToTracker() {
    if (ARAPI* instance = instanceARAPI()) instance->instanceReportAppInstalledToTracker();
}

std::int32_t ARAPI::appSecret() {
    std::lock_guard lock(statics);
    // The math is done unsigned so overflow wraps by definition. A=1, B=2, C=3, D=4 gives 3 × 3 +
    // 4 = 13.
    auto wrapped =
        static_cast<std::uint32_t>(appSecret_C_) *
            (static_cast<std::uint32_t>(appSecret_A_) + static_cast<std::uint32_t>(appSecret_B_)) +
        static_cast<std::uint32_t>(appSecret_D_);
    return static_cast<std::int32_t>(wrapped);
}

void ARAPI::begin() {
    ARTasksQueue().addOperation([] { reportAppInstalledToTracker(); });
}

void ARAPI::engage() {
    // The detached thread holds `this`, which stays valid because the singleton is never
    // destroyed.
    std::thread([this] { reportAppEngagedToTracker(); }).detach();
}

void ARAPI::setActionId_(std::int32_t actionId) {
    std::lock_guard lock(statics);
    actionId_ = actionId;
}

ARAPI& ARAPI::engagementLevel(std::int32_t actionId) {
    setActionId_(actionId);
    return *this;
}

std::int32_t ARAPI::actionId() const {
    std::lock_guard lock(statics);
    return actionId_;
}

std::string ARAPI::hashedMAC() const {
    return quillet::hashedMAC();
}

std::string ARAPI::hashedIDandAppSecret(const std::string& identifier) const {
    // The identifier is followed by the secret in decimal: "ABC" with secret 13 is hashed as
    // "ABC13".
    return upperMD5(identifier + std::to_string(appSecret()));
}

std::string ARAPI::hashedActionIdandAppSecret() const {
    return upperMD5(uniqueIdentifier() + std::to_string(actionId()) + std::to_string(appSecret()));
}

std::string ARAPI::reportURL(bool engagement) const {
    std::string url, udid = ARSharedUDID::value();
    std::int32_t appId, actionId;
    bool macMode;
    {
        // All shared values are copied under one lock, so the URL uses a single consistent set.
        std::lock_guard lock(statics);
        url = AR_URL;
        appId = appId_;
        actionId = actionId_;
        macMode = use_ark;
    }
    auto identifiers = DeviceIdentifiers::current();
    std::string unique = uniqueIdentifier();
    std::string mac = hashedMAC();

    // A device without a unique identifier is named by its hardware address, as in the hashed
    // mode, so that the report stays one the server can check.
    std::string uuidPart, hPart, k;
    // The unique identifier is used only when the hashed mode is off and the identifier exists.
    // Otherwise the key comes from the hardware digest, and an "h" pair is added.
    if (!macMode && !unique.empty()) {
        uuidPart = "&uuid=" + unique;
        k = hashedIDandAppSecret(unique);
    } else {
        k = hashedIDandAppSecret(mac);
        hPart = "&h=" + mac;
    }
    // The "uaid" pair is left out when the device has no identifiers.
    std::string uaidPart = identifiers ? "&uaid=" + identifiers->advertisingIdentifier : "";
    std::string odin = ARODIN1().value_or("");

    // The "ark" pair always carries the hardware digest, in either mode.
    return url + "?open=" + udid + uuidPart + uaidPart + "&odin=" + odin + "&v=" + SDK_VERSION +
           "&appid=" + std::to_string(appId) + "&k=" + k + hPart +
           "&actionid=" + std::to_string(actionId) + "&actionidk=" + hashedActionIdandAppSecret() +
           (engagement ? "&i2=0" : "") + "&ark=" + mac;
}

void ARAPI::instanceReportAppInstalledToTracker() {
    sendReport(false);
}

void ARAPI::reportAppEngagedToTracker() {
    // Only action identifiers of 1 or more are reported, read when the thread runs.
    if (actionId() < 1) return;
    sendReport(true);
}

void ARAPI::sendReport(bool engagement) {
    std::string url = reportURL(engagement);
    logLine("ARInstallServerURL -->%s", url.c_str());
    URLResponse response;
    Error error;
    std::optional<Bytes> body =
        URLConnection::sendSynchronousRequest(URLRequest(url), &response, &error);
    // Only a 200 response with a non-empty body logs success; any other outcome logs nothing.
    if (body && response.statusCode() == 200 && !body->empty())
        logLine("Communication with AR Server - OK");
}

} // namespace quillet
