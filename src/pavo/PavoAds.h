#pragma once

#include "pavo/PavoAdsDelegate.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillet {

class PavoAdLink;
class PavoBanner;

// The ad client's facade: the application starts the ad session through it and asks it for
// ads. The first start configures it (even with an application ID the session refuses); later
// starts only set the testing mode. The facade keeps one banner object, made on first use.
//
// A process-wide singleton, never destroyed. Main thread; the cached banner is made and
// dropped under a lock.
//
// This build offers the session, ad links and hiding or dropping the banner object; the
// fullscreen, banner-showing, popup and button calls come with those ads.
class PavoAds {
public:
    static PavoAds& sharedObject();
    // The singleton once configured; otherwise logs "Warning PavoAds was not started" and
    // answers null.
    static PavoAds* pavoAds();

    static PavoAds& startSessionWithAppID(const std::optional<std::string>& appID);
    static PavoAds& startSessionWithAppIDTestingMode(const std::optional<std::string>& appID,
                                                     int testingMode);
    static PavoAds& startSessionWithAppIDDelagateTestingModeSdkNameSdkVersion(
        const std::optional<std::string>& appID, std::shared_ptr<PavoAdsDelegate> delegate,
        int testingMode, std::optional<std::string> sdkName, std::optional<std::string> sdkVersion);

    // Hides the cached banner, making the banner object first if there is none.
    static void hideBannerAd();
    // Hides the cached banner and drops it; logs "Banner released".
    static void deactivateBannerAd();
    // Opens a new ad link (it fetches its content first).
    static void openAdLink();
    static void printEnvironmentInformationWithAppID(const std::string& appID);

    PavoAds& initWithAppIdDelagate(const std::optional<std::string>& appID,
                                   std::shared_ptr<PavoAdsDelegate> delegate);
    PavoAds& initWithAppIdDelagateTestingMode(const std::optional<std::string>& appID,
                                              std::shared_ptr<PavoAdsDelegate> delegate,
                                              int testingMode);
    PavoAds& initWithAppIdDelagateTestingModeSdkNameSdkVersion(
        const std::optional<std::string>& appID, std::shared_ptr<PavoAdsDelegate> delegate,
        int testingMode, std::optional<std::string> sdkName, std::optional<std::string> sdkVersion);

    // Before a start these only log the warning of pavoAds.
    void hideBanner();
    void openAdLinkWithDelegate(std::shared_ptr<PavoAdsDelegate> delegate);

    // New ad objects for the session's fetch URLs.
    std::shared_ptr<PavoAdLink> adLink();
    std::shared_ptr<PavoAdLink> adLinkWithPlacementId(const std::string& placementId);
    std::shared_ptr<PavoBanner> banner();
    std::shared_ptr<PavoBanner> bannerWithPlacementId(const std::string& placementId);

    // The cached banner, made on first use, and dropping it.
    std::shared_ptr<PavoBanner> bn();
    void releaseBn();

    int testingMode() const;
    void setTestingMode(int mode);
    bool configured() const { return configured_; }
    // The application's delegate; not owned.
    std::shared_ptr<PavoAdsDelegate> delegate() const { return delegate_.lock(); }

    // Back to the state of a process that never started a session (tests only).
    void resetForTesting();

private:
    PavoAds() = default;

    std::mutex mutex_; // guards bn_
    std::shared_ptr<PavoBanner> bn_;
    bool configured_ = false;
    std::weak_ptr<PavoAdsDelegate> delegate_;
};

} // namespace quillet
