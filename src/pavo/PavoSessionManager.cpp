/*
 * Holds the process's single ad session: the server addresses, and the application ID, SDK name
 * and version it started with, behind a mutex, plus atomic flags for started, registered,
 * fullscreen and testing mode. Starting validates the ID, stores the texts and marks the session
 * started. It then sends the session report and the install registration, and begins observing the
 * application's lifecycle. Fetch URLs for ad units are built from the base URL and the stored ID,
 * and only after the start. All access goes through sharedManager, whose instance is allocated
 * once and never freed.
 */
#include "pavo/PavoSessionManager.h"

#include "identity/ZUDAdsReachability.h"
#include "pavo/PavoLog.h"
#include "pavo/PavoSessionReports.h"
#include "platform/lifecycle/ApplicationNotifications.h"

namespace quillet {

namespace {

// The length of a text as the platform's strings count it: in UTF-16 code units.
std::size_t utf16Length(std::string_view text) {
    // Counts every byte that is not a continuation byte, adding one more for four-byte lead bytes:
    // "aé" (3 bytes) gives 2, a single four-byte emoji gives 2.
    std::size_t length = 0;
    for (unsigned char c : text) {
        if ((c & 0xC0) == 0x80) continue; // a continuation byte
        length += c >= 0xF0 ? 2 : 1;      // four-byte sequences are surrogate pairs
    }
    return length;
}

// Links and buttons share the "anchors" path; any other value gives nullptr, which makes
// fetchURLforAdUnitWithPlacementId return nullopt.
const char* pathSegment(int unit) {
    switch (unit) {
    case PavoAdUnitAdLink:
    case PavoAdUnitButton:
        return "anchors";
    case PavoAdUnitBanner:
        return "banners";
    case PavoAdUnitFullscreen:
        return "fullscreens";
    case PavoAdUnitPopup:
        return "pop_ups";
    default:
        return nullptr;
    }
}

} // namespace

PavoSessionManager& PavoSessionManager::sharedManager() {
    static auto* manager = new PavoSessionManager(); // never destroyed
    return *manager;
}

void PavoSessionManager::setServerAddresses(std::string baseURL, std::string webAddress) {
    // The setter is static and writes into the singleton, so it works before any session exists.
    auto& self = sharedManager();
    std::lock_guard lock(self.mutex_);
    self.baseURL_ = std::move(baseURL);
    self.webAddress_ = std::move(webAddress);
}

std::string PavoSessionManager::baseURL() const {
    std::lock_guard lock(mutex_);
    return baseURL_;
}

std::string PavoSessionManager::webAddress() const {
    std::lock_guard lock(mutex_);
    return webAddress_;
}

std::optional<std::string> PavoSessionManager::appID() const {
    std::lock_guard lock(mutex_);
    return appID_;
}

std::optional<std::string> PavoSessionManager::sdkName() const {
    std::lock_guard lock(mutex_);
    return sdkName_;
}

std::optional<std::string> PavoSessionManager::sdkVersion() const {
    std::lock_guard lock(mutex_);
    return sdkVersion_;
}

PavoSessionManager& PavoSessionManager::startSessionWithAppIDDelegateTestingModeSdkNameSdkVersion(
    const std::optional<std::string>& appID, std::shared_ptr<PavoAdsDelegate> delegate,
    int testingMode, std::optional<std::string> sdkName, std::optional<std::string> sdkVersion) {
    auto& self = sharedManager();
    // A second start changes nothing, whatever its arguments: its delegate, testing mode and SDK
    // texts are dropped.
    if (self.started_) {
        pavoLog("PavoAds already started");
        return self;
    }
    pavoLog("Starting PavoAds");
    // A failed validation leaves started_ false, so a later call with a valid ID can still start
    // the session.
    if (!validateAppID(appID)) return self;
    {
        std::lock_guard lock(self.mutex_);
        self.appID_ = appID;
        self.sdkName_ = std::move(sdkName);
        // A missing version falls back to kDefaultSdkVersion; a missing SDK name stays nullopt.
        self.sdkVersion_ = sdkVersion ? std::move(sdkVersion) : std::string(kDefaultSdkVersion);
    }
    // started_ turns true only after the texts are stored, so a reader that sees the session
    // started also finds appID_ set.
    self.started_ = true;
    self.testingMode_ = testingMode;
    // validateAppID passed, so appID holds a value here; the starter is not kept, and its request
    // outlives this call.
    std::make_shared<PavoSessionStarter>()->startSessionWithAppID(*appID);
    PavoAdvertiser::registerInstallWithAppIDWithDelegate(*appID, std::move(delegate));
    self.registerForNotifications();
    return self;
}

bool PavoSessionManager::validateAppID(const std::optional<std::string>& appID) {
    // Length is counted in UTF-16 units: 22 ASCII characters plus one four-byte emoji (2 units)
    // make 24 and pass.
    if (appID && utf16Length(*appID) == kAppIDLength) return true;
    pavoLog("Warning: you need to set a valid AppID - collect yours at " +
            sharedManager().webAddress());
    return false;
}

bool PavoSessionManager::hasNetworkConnection() {
    // No monitor counts as no network.
    auto monitor = ZUDAdsReachability::reachabilityForInternetConnection();
    if (!monitor) return false;
    // The notifier is started before the current status is read.
    monitor->startNotifier();
    return monitor->currentReachabilityStatus() != NotReachable;
}

bool PavoSessionManager::checkNetworkConnectionWithDelegate(
    const std::shared_ptr<PavoAdsDelegate>& delegate) {
    if (hasNetworkConnection()) return true;
    const std::string message = "No internet connection available.";
    pavoLog(message);
    if (delegate) delegate->pavoAdDidFailWithError(pavoClientError(message));
    return false;
}

std::optional<std::string> PavoSessionManager::fetchURLforAdUnitWithPlacementId(
    int unit, const std::optional<std::string>& placementId) const {
    if (!started_) {
        pavoLog("WARNING: SESSION NOT STARTED!! UNEXPECT BEHAVIOUR CAN OCCOUR!!");
        return std::nullopt;
    }
    const char* segment = pathSegment(unit);
    if (!segment) return std::nullopt;
    std::lock_guard lock(mutex_);
    std::string url = baseURL_ + "/api/v4/mobile_apps/" + appID_.value_or("") + "/";
    if (placementId) url += "placements/" + *placementId + "/";
    return url + segment + "/fetch.json";
}

void PavoSessionManager::registerForNotifications() {
    // registered_ stays true after resignForNotifications, so observation is not renewed once
    // dropped; only resetForTesting clears the flag.
    if (registered_) return;
    auto& center = NotificationCenter::defaultCenter();
    // The observers capture this, which stays valid because the single instance is never
    // destroyed.
    becameActive_ =
        center.observe(kApplicationDidBecomeActiveNotification,
                       [this](const Notification&) { notifyApplicationDidBecomeActive(); });
    willTerminate_ =
        center.observe(kApplicationWillTerminateNotification,
                       [this](const Notification&) { notifyApplicationWillTerminate(); });
    registered_ = true;
}

void PavoSessionManager::resignForNotifications() {
    becameActive_.reset();
    willTerminate_.reset();
}

// The server addresses survive the reset; the observer tokens are dropped before the mutex is
// taken.
void PavoSessionManager::resetForTesting() {
    resignForNotifications();
    std::lock_guard lock(mutex_);
    started_ = false;
    registered_ = false;
    showingFullscreenAd_ = false;
    testingMode_ = PavoTestingModeOff;
    appID_.reset();
    sdkName_.reset();
    sdkVersion_.reset();
}

} // namespace quillet
