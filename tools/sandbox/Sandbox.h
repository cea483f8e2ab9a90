#pragma once

#include "sandbox/RequestLog.h"
#include "sandbox/SandboxServer.h"
#include "sandbox/SelfSignedCertificate.h"

#include <memory>
#include <string>
#include <vector>

namespace quillet::sandbox {

struct SandboxConfiguration {
    // Holds the certificate, its key and the request log ("requests.jsonl").
    std::string directory;
    // The host names the connect service's certificate is valid for (besides 127.0.0.1).
    std::vector<std::string> tlsHostNames;
    std::vector<JovexApplication> jovexApplications;
    // The device the connect service serves.
    JovexDevice jovexDevice;
    std::vector<ARApplication> arApplications;
};

// Both protocol servers on 127.0.0.1, sharing one request log: the connect service over TLS
// with a fresh self-signed certificate (which clients must be told to trust) and the
// install-report service over plain HTTP. Both answer with success until told otherwise.
// Runs from construction until destruction.
class Sandbox {
public:
    // Throws std::runtime_error when the directory, the certificate or a port cannot be had.
    explicit Sandbox(const SandboxConfiguration& configuration);

    SandboxServer& jovex() { return *jovex_; }
    SandboxServer& ar() { return *ar_; }
    const std::string& certificatePath() const { return certificate_.certificatePath(); }
    const std::string& logPath() const { return log_->path(); }

private:
    SelfSignedCertificate certificate_;
    std::shared_ptr<RequestLog> log_;
    std::unique_ptr<SandboxServer> jovex_;
    std::unique_ptr<SandboxServer> ar_;
};

} // namespace quillet::sandbox
