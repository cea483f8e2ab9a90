#pragma once

#include "platform/foundation/Expected.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillet {

// Device-wide transport settings: extra trusted certificates and host mappings. The shell sets
// them at start-up (to point the clients at test or sandbox servers); every request started
// afterwards uses them. Safe from any thread. A singleton, never destroyed.
//
// Server certificates are always verified. Certificates added here are trusted in addition to
// the system's bundle, never instead of it.
class HTTPSettings {
public:
    static HTTPSettings& shared();

    // Trusts the certificates (PEM, or one DER certificate) in the file at `path`: a private
    // CA or a server's self-signed certificate. Fails when the file holds no readable
    // certificate.
    Expected<void> addTrustedCertificateFile(const std::string& path);
    void removeAllTrustedCertificates();

    // `port` for a mapping of every port of a host.
    static constexpr int kAnyPort = 0;

    // Connects requests for `host`:`port` (every port of `host` with kAnyPort) to
    // `toHost`:`toPort` instead. The request itself keeps its URL: the Host field and the
    // certificate check still name `host`. Host names compare without regard to case. For
    // each request the latest mapping that covers it wins.
    //
    // Names in the reserved domains .example, .invalid and .test are never looked up: unless a
    // mapping sends them elsewhere, requests for them fail with URLErrorCannotFindHost without
    // any traffic.
    void mapHost(const std::string& host, int port, const std::string& toHost, int toPort);
    void removeAllHostMappings();

    // What one request applies, taken when the request starts.
    struct Snapshot {
        // System bundle followed by the added certificates, as PEM; null when nothing is added.
        std::shared_ptr<const std::string> trustBundle;
        // curl connect-to entries, the one to use first: "host:port:toHost:toPort", with an
        // empty port for every port.
        std::vector<std::string> connectTo;
    };
    Snapshot snapshot() const;

private:
    HTTPSettings() = default;
    void rebuildTrustBundle();

    mutable std::mutex mutex_;
    std::string addedCertificates_;
    std::shared_ptr<const std::string> trustBundle_;
    std::vector<std::string> connectTo_;
};

} // namespace quillet
