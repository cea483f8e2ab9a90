#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillet {

// The calls into the advertising and tracking clients. The clients are not part of this build
// yet: each start-up call writes one log line and starts nothing; the ad calls of the main
// screen (the more-games link, hiding the banner) do nothing.
class ClientStartup {
public:
    static void startInstallTracker(const std::array<std::int32_t, 5>& values);
    static void startAdSession(std::string_view appId);
    static void requestConnect(std::string_view appId, std::string_view secretKey);
    static void openAdLink() {}
    static void hideBannerAd() {}
};

} // namespace quillet
