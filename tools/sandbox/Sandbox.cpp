/*
 * Builds the sandbox in member order: the directory is prepared and the certificate obtained
 * first, then the shared request log, then the three servers, which take both. setModes passes
 * each server its own part of a SandboxModes.
 */
#include "sandbox/Sandbox.h"

#include <filesystem>

namespace quillet::sandbox {

namespace {
// Makes the directory, and removes the world-readable pairs earlier versions left there, one
// per run.
const std::string& preparedDirectory(const std::string& path) {
    std::filesystem::create_directories(path);
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        std::string name = entry.path().filename().string();
        // Deletes key and certificate files named local-server-* from the directory; all other
        // files, sandbox.crt and sandbox.key among them, stay.
        if (name.starts_with("local-server-") && (name.ends_with(".key") || name.ends_with(".crt")))
            std::filesystem::remove(entry.path());
    }
    // Returns the reference it was given, so it can sit inside certificate_'s initialiser and run
    // before the certificate is looked for there.
    return path;
}
} // namespace

Sandbox::Sandbox(const SandboxConfiguration& configuration)
    : certificate_(SelfSignedCertificate::kept(preparedDirectory(configuration.directory),
                                               "sandbox", configuration.tlsHostNames)),
      log_(std::make_shared<RequestLog>(configuration.directory + "/requests.jsonl")),
      jovex_(SandboxServer::jovex(configuration.jovexApplications, configuration.jovexDevice,
                                  certificate_, log_)),
      ar_(SandboxServer::ar(configuration.arApplications, log_)),
      pavo_(std::make_unique<PavoServer>(configuration.pavoAppIds, certificate_, log_)) {}

void Sandbox::setModes(const SandboxModes& modes) {
    jovex_->setAnswer(modes.jovexAnswer);
    jovex_->setSilence(modes.jovexDelay);
    ar_->setAnswer(modes.arAnswer);
    ar_->setSilence(modes.arDelay);
    pavo_->setModes(modes.pavo);
}

} // namespace quillet::sandbox
