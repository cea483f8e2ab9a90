#pragma once

#include <string_view>

namespace quillet {

struct Edition;

// The calls into the advertising and tracking clients. The ad client is not part of this build
// yet: its start-up call writes one log line and starts nothing; the ad calls of the main
// screen (the more-games link, hiding the banner) do nothing.
class ClientStartup {
public:
    // Queues the edition's install report.
    static void startInstallTracker(const Edition& edition);
    static void startAdSession(std::string_view appId);
    // Starts the connect client with the edition's identifier and key.
    static void requestConnect(const Edition& edition);
    static void openAdLink() {}
    static void hideBannerAd() {}
};

} // namespace quillet
