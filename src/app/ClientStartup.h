#pragma once

namespace quillet {

struct Edition;

// The start-up calls into the advertising and tracking clients, each with the edition's
// configuration.
class ClientStartup {
public:
    // Queues the edition's install report.
    static void startInstallTracker(const Edition& edition);
    // Points the ad client at the edition's ad server and starts the ad session with the
    // edition's application ID.
    static void startAdSession(const Edition& edition);
    // Starts the connect client with the edition's identifier and key.
    static void requestConnect(const Edition& edition);
};

} // namespace quillet
