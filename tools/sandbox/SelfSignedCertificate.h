#pragma once

#include <string>
#include <vector>

namespace quillet::sandbox {

// A self-signed server certificate (EC P-256, SHA-256, valid from an hour ago for 30 days) and
// its private key, as PEM files in `directory`; the key file is readable by its owner only.
// The certificate is a leaf, not a CA: trusting it trusts the names it carries and nothing
// its key might sign. Each fresh one has its own key and subject name, so trusting one never
// trusts another.
//
//   TempDirectory dir;
//   SelfSignedCertificate certificate(dir.path(), {"localhost", "sandbox.example.test"});
//   LocalHttpServer server(handler, &certificate);  // https://127.0.0.1:<port>/
class SelfSignedCertificate {
public:
    // A fresh pair valid for the address 127.0.0.1 and the DNS names in `hostNames`.
    // Throws std::runtime_error when it cannot be made or written.
    explicit SelfSignedCertificate(const std::string& directory,
                                   const std::vector<std::string>& hostNames = {"localhost"});

    // The pair `name`.crt and `name`.key in `directory`, kept from one run to the next: reused
    // while it is valid for at least another day, for exactly these names, and its key is
    // private; otherwise made anew in its place.
    static SelfSignedCertificate kept(const std::string& directory, const std::string& name,
                                      const std::vector<std::string>& hostNames);

    const std::string& certificatePath() const { return certificatePath_; }
    const std::string& keyPath() const { return keyPath_; }

private:
    SelfSignedCertificate() = default;
    void make(const std::vector<std::string>& hostNames, const std::string& commonName);

    std::string certificatePath_;
    std::string keyPath_;
};

} // namespace quillet::sandbox
