#pragma once

#include "sandbox/PavoServer.h"
#include "sandbox/RequestLog.h"
#include "sandbox/SandboxModes.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/SelfSignedCertificate.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet::sandbox {

struct SandboxConfiguration {
    // Holds the certificate ("sandbox.crt"), its key ("sandbox.key", private to its owner)
    // and the request log ("requests.jsonl").
    std::string directory;
    // Every name the sandbox answers over TLS (the connect service's, the ad network's site's and
    // the store's): its certificate is valid for these (besides 127.0.0.1) and for nothing else.
    std::vector<std::string> tlsHostNames;
    std::vector<JovexApplication> jovexApplications;
    // The device the connect service serves.
    JovexDevice jovexDevice;
    std::vector<ARApplication> arApplications;
    std::vector<std::string> pavoAppIds; // the applications the ad server knows
};

// The protocol servers on 127.0.0.1, sharing one request log: the connect service over TLS,
// the install-report service over plain HTTP and the ad network (PavoServer: its ad server over
// plain HTTP, its site and the store over TLS). All answer with success until told otherwise.
// Runs from construction until destruction.
//
// The TLS certificate, which clients must be told to trust, is a self-signed leaf for the
// sandbox's names only, kept in the directory and reused from run to run while it is valid for
// the same names (one pair per directory).
class Sandbox {
public:
    // Throws std::runtime_error when the directory, the certificate or a port cannot be had.
    explicit Sandbox(const SandboxConfiguration& configuration);

    SandboxServer& jovex() { return *jovex_; }
    SandboxServer& ar() { return *ar_; }
    PavoServer& pavo() { return *pavo_; }
    // Sets the answer modes of all three servers.
    void setModes(const SandboxModes& modes);
    const std::string& certificatePath() const { return certificate_.certificatePath(); }
    const std::string& logPath() const { return log_->path(); }

private:
    SelfSignedCertificate certificate_;
    std::shared_ptr<RequestLog> log_;
    std::unique_ptr<SandboxServer> jovex_;
    std::unique_ptr<SandboxServer> ar_;
    std::unique_ptr<PavoServer> pavo_;
};

} // namespace quillet::sandbox
