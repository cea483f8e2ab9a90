#pragma once

#include <string>
#include <vector>

namespace quillet::sandbox {

// A fresh self-signed certificate (EC P-256, SHA-256, valid from an hour ago for 30 days,
// usable as its own CA) and its private key, written as PEM files into `directory`. Each one
// has its own key and a subject name of its own, so trusting one never trusts another.
//
//   TempDirectory dir;
//   SelfSignedCertificate certificate(dir.path(), {"localhost", "sandbox.example.test"});
//   LocalHttpServer server(handler, &certificate);  // https://127.0.0.1:<port>/
class SelfSignedCertificate {
public:
    // Valid for the address 127.0.0.1 and the DNS names in `hostNames`.
    explicit SelfSignedCertificate(const std::string& directory,
                                   const std::vector<std::string>& hostNames = {"localhost"});

    const std::string& certificatePath() const { return certificatePath_; }
    const std::string& keyPath() const { return keyPath_; }

private:
    std::string certificatePath_;
    std::string keyPath_;
};

} // namespace quillet::sandbox
