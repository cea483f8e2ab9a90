#pragma once

#include "pavo/PavoAdsDelegate.h"
#include "pavo/PavoPoster.h"

#include <memory>
#include <string>

namespace quillet {

// The session report sent when a session starts. Its answer, whatever it is, changes nothing.
class PavoSessionStarter final : public PavoPoster {
public:
    void startSessionWithAppID(const std::string& appID);
    static std::string urlStringForAppID(const std::string& appID);
    void didFailWithError(const Error&) override {}
};

// The install registration, sent at session starts until the ad server accepted one (status
// 200, 202 or 204): then the defaults key "ZUDAdsDidInstall" turns true and no later start,
// in this run or any other, sends it again. It keeps its delegate while it runs.
class PavoInstaller final : public PavoPoster {
public:
    static constexpr const char* kDidInstallKey = "ZUDAdsDidInstall";

    void setDelegate(std::shared_ptr<PavoAdsDelegate> delegate) { delegate_ = std::move(delegate); }
    void registerInstallWithAppID(const std::string& appID);
    static std::string urlStringForAppID(const std::string& appID);
    void installReceivedWithMessage(const std::string& message);
    void installFailedWithNessage(const std::string& message);

    void connectionDidReceiveResponse(URLConnection& connection,
                                      const URLResponse& response) override;
    // A request that got no answer counts for nothing: the next start tries again.
    void connectionDidFailWithError(URLConnection&, const Error&) override {}

private:
    std::shared_ptr<PavoAdsDelegate> delegate_;
};

class PavoAdvertiser {
public:
    // Starts an install registration and lets go of it; its request keeps it alive.
    static void registerInstallWithAppIDWithDelegate(const std::string& appID,
                                                     std::shared_ptr<PavoAdsDelegate> delegate);
};

} // namespace quillet
