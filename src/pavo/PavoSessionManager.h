#pragma once

#include "pavo/PavoAdsDelegate.h"
#include "platform/foundation/NotificationCenter.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quillet {

// The ad session: which application it serves, with which SDK name, version and testing mode,
// and where the ad server is. A session starts once per process, when the application ID
// passes validation: the start sends the session report and the install registration and
// follows the application's lifecycle.
//
// A process-wide singleton, never destroyed. Starting, the reports and the fetch URLs run on
// the main thread; the flags and texts may be read from any thread.
class PavoSessionManager {
public:
    static constexpr const char* kDefaultSdkVersion = "4.6.2";
    static constexpr std::size_t kAppIDLength = 24;

    static PavoSessionManager& sharedManager();

    // The ad server's base URL (HTTP, without a trailing slash) and the ad network's web
    // address, named in the invalid-ID warning: the application's build-time configuration,
    // set before the session starts.
    static void setServerAddresses(std::string baseURL, std::string webAddress);
    std::string baseURL() const;
    std::string webAddress() const;

    // Starts the session unless one was started: validates the ID (logging the warning when
    // it is not 24 characters long), then sends the session report and the install
    // registration (telling `delegate` about it) and observes the application's lifecycle.
    static PavoSessionManager& startSessionWithAppIDDelegateTestingModeSdkNameSdkVersion(
        const std::optional<std::string>& appID, std::shared_ptr<PavoAdsDelegate> delegate,
        int testingMode, std::optional<std::string> sdkName, std::optional<std::string> sdkVersion);
    // An ID of exactly 24 characters; otherwise logs the invalid-ID warning.
    static bool validateAppID(const std::optional<std::string>& appID);
    // Whether any network is reachable now.
    static bool hasNetworkConnection();
    // Like hasNetworkConnection; without a network it logs "No internet connection available."
    // and tells `delegate` (when given) with a client error of that text.
    static bool
    checkNetworkConnectionWithDelegate(const std::shared_ptr<PavoAdsDelegate>& delegate);

    // The URL an ad of `unit` (PavoAdUnit) is fetched from, with or without a placement;
    // nullopt before the session started (with a warning) and for an unknown unit.
    std::optional<std::string>
    fetchURLforAdUnitWithPlacementId(int unit, const std::optional<std::string>& placementId) const;

    void registerForNotifications();
    void resignForNotifications();
    void notifyApplicationDidBecomeActive() {}
    void notifyApplicationWillTerminate() { resignForNotifications(); }

    bool started() const { return started_; }
    bool registered() const { return registered_; }
    std::optional<std::string> appID() const;
    std::optional<std::string> sdkName() const;
    std::optional<std::string> sdkVersion() const;
    int testingMode() const { return testingMode_; }
    void setTestingMode(int mode) { testingMode_ = mode; }
    // True while a fullscreen ad is on screen.
    bool showingFullscreenAd() const { return showingFullscreenAd_; }
    void setShowingFullscreenAd(bool showing) { showingFullscreenAd_ = showing; }

    // Back to the state of a process that never started a session (tests only).
    void resetForTesting();

private:
    PavoSessionManager() = default;

    mutable std::mutex mutex_; // guards the texts
    std::atomic<bool> started_ = false;
    std::atomic<bool> registered_ = false;
    std::atomic<bool> showingFullscreenAd_ = false;
    std::atomic<int> testingMode_ = PavoTestingModeOff;
    std::optional<std::string> appID_;
    std::optional<std::string> sdkName_;
    std::optional<std::string> sdkVersion_;
    std::string baseURL_;
    std::string webAddress_;
    ObserverToken becameActive_;
    ObserverToken willTerminate_;
};

} // namespace quillet
