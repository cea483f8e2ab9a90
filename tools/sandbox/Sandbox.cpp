#include "sandbox/Sandbox.h"

#include <filesystem>

namespace quillet::sandbox {

namespace {
const std::string& createdDirectory(const std::string& path) {
    std::filesystem::create_directories(path);
    return path;
}
} // namespace

Sandbox::Sandbox(const SandboxConfiguration& configuration)
    : certificate_(createdDirectory(configuration.directory), configuration.tlsHostNames),
      log_(std::make_shared<RequestLog>(configuration.directory + "/requests.jsonl")),
      jovex_(SandboxServer::jovex(configuration.jovexApplications, configuration.jovexDevice,
                                  certificate_, log_)),
      ar_(SandboxServer::ar(configuration.arApplications, log_)) {}

} // namespace quillet::sandbox
