/*
 * Runs the ad client's facade on one shared object. Every start entry point ends in one
 * initializer that always works on sharedObject(). On the first call it hands the application ID,
 * delegate, testing mode and SDK name and version to the session manager; on later calls it only
 * updates the testing mode. Ad links and banners are built fresh from fetch URLs that the session
 * manager gives for each ad unit and optional placement. One banner is cached in bn_ under mutex_.
 * The instance calls hideBanner and openAdLinkWithDelegate go through pavoAds, so before a start
 * they do nothing but log.
 */
#include "pavo/PavoAds.h"

#include "pavo/PavoAdLink.h"
#include "pavo/PavoBanner.h"
#include "pavo/PavoDeviceInfo.h"
#include "pavo/PavoLog.h"
#include "pavo/PavoSessionManager.h"

namespace quillet {

PavoAds& PavoAds::sharedObject() {
    // Made once, thread-safely under the static-local rule, and never deleted, so calls made
    // during process teardown still find it.
    static auto* ads = new PavoAds(); // never destroyed
    return *ads;
}

PavoAds* PavoAds::pavoAds() {
    PavoAds& ads = sharedObject();
    // configured_ becomes true only in the full initializer, and only resetForTesting clears it.
    if (ads.configured_) return &ads;
    pavoLog("Warning PavoAds was not started");
    return nullptr;
}

// Starts with testing mode off, no delegate, and no SDK name or version.
PavoAds& PavoAds::startSessionWithAppID(const std::optional<std::string>& appID) {
    return startSessionWithAppIDDelagateTestingModeSdkNameSdkVersion(
        appID, nullptr, PavoTestingModeOff, std::nullopt, std::nullopt);
}

PavoAds& PavoAds::startSessionWithAppIDTestingMode(const std::optional<std::string>& appID,
                                                   int testingMode) {
    return startSessionWithAppIDDelagateTestingModeSdkNameSdkVersion(appID, nullptr, testingMode,
                                                                     std::nullopt, std::nullopt);
}

PavoAds& PavoAds::startSessionWithAppIDDelagateTestingModeSdkNameSdkVersion(
    const std::optional<std::string>& appID, std::shared_ptr<PavoAdsDelegate> delegate,
    int testingMode, std::optional<std::string> sdkName, std::optional<std::string> sdkVersion) {
    // The initializer ignores the instance it is called on and uses sharedObject(), so this
    // forwarding could target any instance.
    return sharedObject().initWithAppIdDelagateTestingModeSdkNameSdkVersion(
        appID, std::move(delegate), testingMode, std::move(sdkName), std::move(sdkVersion));
}

PavoAds& PavoAds::initWithAppIdDelagate(const std::optional<std::string>& appID,
                                        std::shared_ptr<PavoAdsDelegate> delegate) {
    return initWithAppIdDelagateTestingModeSdkNameSdkVersion(
        appID, std::move(delegate), PavoTestingModeOff, std::nullopt, std::nullopt);
}

PavoAds& PavoAds::initWithAppIdDelagateTestingMode(const std::optional<std::string>& appID,
                                                   std::shared_ptr<PavoAdsDelegate> delegate,
                                                   int testingMode) {
    return initWithAppIdDelagateTestingModeSdkNameSdkVersion(
        appID, std::move(delegate), testingMode, std::nullopt, std::nullopt);
}

PavoAds& PavoAds::initWithAppIdDelagateTestingModeSdkNameSdkVersion(
    const std::optional<std::string>& appID, std::shared_ptr<PavoAdsDelegate> delegate,
    int testingMode, std::optional<std::string> sdkName, std::optional<std::string> sdkVersion) {
    PavoAds& self = sharedObject();
    // A repeat start, such as startSessionWithAppIDTestingMode(id, 1) after an earlier start, only
    // switches the testing mode to 1; the new ID, delegate and SDK fields are dropped.
    if (self.configured_) {
        self.setTestingMode(testingMode);
        return self;
    }
    // The delegate is stored, weakly, before it is moved into the session manager; after the move
    // the local pointer is empty.
    self.delegate_ = delegate;
    PavoSessionManager::startSessionWithAppIDDelegateTestingModeSdkNameSdkVersion(
        appID, std::move(delegate), testingMode, std::move(sdkName), std::move(sdkVersion));
    // Drops any banner that hideBannerAd made before the start, so the next bn() builds one from
    // the started session's fetch URL.
    self.releaseBn();
    self.configured_ = true;
    return self;
}

void PavoAds::hideBannerAd() {
    // Does not go through pavoAds, so it also runs before any start.
    sharedObject().bn()->hideAd();
}

void PavoAds::deactivateBannerAd() {
    PavoAds& self = sharedObject();
    // Hides the banner explicitly, then releases it. If the facade held the only reference, the
    // banner's destructor hides it again, so "Banner hid." is logged twice.
    self.bn()->hideAd();
    self.releaseBn();
    pavoLog("Banner released");
}

void PavoAds::openAdLink() {
    // Each call builds a new link from a fresh fetch URL; links are not cached, unlike the banner.
    sharedObject().adLink()->openLink();
}

void PavoAds::printEnvironmentInformationWithAppID(const std::string& appID) {
    PavoDeviceInfo().printEnvironmentInformationWithAppID(appID);
}

void PavoAds::hideBanner() {
    // Releases the banner without hiding it first; the banner's destructor hides it when the last
    // reference goes.
    if (PavoAds* ads = pavoAds()) ads->releaseBn();
}

void PavoAds::openAdLinkWithDelegate(std::shared_ptr<PavoAdsDelegate> delegate) {
    PavoAds* ads = pavoAds();
    if (!ads) return;
    auto link = ads->adLink();
    // The delegate is given to this new link only; the facade's stored delegate is not used here.
    link->setDelegate(delegate);
    link->openLink();
}

namespace {
// Both ad-link and banner factories come through here, passing nullopt when no placement is given.
std::optional<std::string> fetchURL(PavoAdUnit unit, std::optional<std::string> placementId) {
    return PavoSessionManager::sharedManager().fetchURLforAdUnitWithPlacementId(unit, placementId);
}
} // namespace

std::shared_ptr<PavoAdLink> PavoAds::adLink() {
    return PavoAdLink::initAdLinkWithFetchURL(fetchURL(PavoAdUnitAdLink, std::nullopt));
}

std::shared_ptr<PavoAdLink> PavoAds::adLinkWithPlacementId(const std::string& placementId) {
    return PavoAdLink::initAdLinkWithFetchURL(fetchURL(PavoAdUnitAdLink, placementId));
}

std::shared_ptr<PavoBanner> PavoAds::banner() {
    return PavoBanner::initBannerWithFetchURL(fetchURL(PavoAdUnitBanner, std::nullopt));
}

std::shared_ptr<PavoBanner> PavoAds::bannerWithPlacementId(const std::string& placementId) {
    return PavoBanner::initBannerWithFetchURL(fetchURL(PavoAdUnitBanner, placementId));
}

std::shared_ptr<PavoBanner> PavoAds::bn() {
    std::lock_guard lock(mutex_);
    // The banner is made under the lock, so concurrent first callers all get the same one.
    if (!bn_) bn_ = banner();
    return bn_;
}

void PavoAds::releaseBn() {
    std::shared_ptr<PavoBanner> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped = std::move(bn_);
    }
    // Dropped outside the lock: the banner hides itself as it goes.
}

int PavoAds::testingMode() const {
    // The testing mode lives only in the session manager; the facade keeps no copy.
    return PavoSessionManager::sharedManager().testingMode();
}

void PavoAds::setTestingMode(int mode) {
    PavoSessionManager::sharedManager().setTestingMode(mode);
}

void PavoAds::resetForTesting() {
    // Leaves the session manager's state, such as its testing mode, as it is.
    releaseBn();
    configured_ = false;
    delegate_.reset();
}

} // namespace quillet
