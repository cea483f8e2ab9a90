#include "platform/foundation/DeviceHome.h"

#include "platform/foundation/FileManager.h"

#include <cstdlib>

namespace quillet {

namespace {
DeviceHome*& currentInstance() {
    static DeviceHome* instance = nullptr;
    return instance;
}
} // namespace

DeviceHome& DeviceHome::current() {
    auto& instance = currentInstance();
    if (!instance) instance = new DeviceHome(defaultRoot(), "");
    return *instance;
}

void DeviceHome::configure(const std::string& root, const std::string& bundleIdentifier) {
    currentInstance() = new DeviceHome(root, bundleIdentifier);
}

DeviceHome::DeviceHome(std::string root, std::string bundleIdentifier)
    : root_(std::move(root)), bundleIdentifier_(std::move(bundleIdentifier)) {}

std::string DeviceHome::containerDirectory() const {
    return root_ + "/Containers/" + (bundleIdentifier_.empty() ? "unknown" : bundleIdentifier_);
}
std::string DeviceHome::documentsDirectory() const {
    return containerDirectory() + "/Documents";
}
std::string DeviceHome::cachesDirectory() const {
    return containerDirectory() + "/Library/Caches";
}
std::string DeviceHome::preferencesFile() const {
    return containerDirectory() + "/Library/Preferences/" +
           (bundleIdentifier_.empty() ? "unknown" : bundleIdentifier_) + ".plist";
}
std::string DeviceHome::pasteboardsDirectory() const {
    return root_ + "/Pasteboards";
}

bool DeviceHome::createDirectories() const {
    return FileManager::createDirectories(documentsDirectory()) &&
           FileManager::createDirectories(cachesDirectory()) &&
           FileManager::createDirectories(containerDirectory() + "/Library/Preferences") &&
           FileManager::createDirectories(pasteboardsDirectory());
}

std::string DeviceHome::defaultRoot() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/quillet-device";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quillet-device";
}

} // namespace quillet
