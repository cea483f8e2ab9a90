/*
 * Derives every folder and file of a device home from a root path and a bundle identifier, and
 * keeps one process-wide home behind a mutex. current creates the default home on its first call
 * and returns a copy. configure replaces the stored home, so a copy taken earlier keeps its old
 * paths. createDirectories and canWrite each walk a fixed list of folders and stop at the first
 * failure, returning that error.
 */
#include "platform/foundation/DeviceHome.h"

#include "platform/foundation/FileManager.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace quillet {

namespace {
// Never destroyed: background work may ask for the home while the process exits.
std::mutex& currentMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
std::optional<DeviceHome>& currentInstance() {
    static auto* instance = new std::optional<DeviceHome>();
    return *instance;
}
} // namespace

DeviceHome DeviceHome::current() {
    std::lock_guard lock(currentMutex());
    auto& instance = currentInstance();
    // Before any configure this is the default root with no identifier, whose container is
    // <root>/Containers/unknown.
    if (!instance) instance.emplace(defaultRoot(), "");
    return *instance;
}

void DeviceHome::configure(const std::string& root, const std::string& bundleIdentifier) {
    std::lock_guard lock(currentMutex());
    currentInstance().emplace(root, bundleIdentifier);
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

Expected<void> DeviceHome::createDirectories() const {
    for (const std::string& folder :
         {documentsDirectory(), cachesDirectory(), containerDirectory() + "/Library/Preferences",
          pasteboardsDirectory()}) {
        // The preferences folder is named on its own because preferencesFile is a file, not a
        // folder to create.
        if (auto made = FileManager::createDirectories(folder); !made) return made;
    }
    return {};
}

Expected<void> DeviceHome::canWrite() const {
    for (const std::string& folder :
         {root_, documentsDirectory(), cachesDirectory(),
          containerDirectory() + "/Library/Preferences", pasteboardsDirectory()}) {
        std::string probe = FileManager::joinPath(folder, ".quillet-write-check");
        if (auto written = FileManager::writeAtomically(probe, "quillet\n"); !written)
            return written;
        (void)FileManager::removeItem(probe); // a probe left behind is harmless
    }
    return {};
}

std::string DeviceHome::defaultRoot() {
    // An empty XDG_DATA_HOME or HOME counts as unset; with neither, the root is relative to the
    // working directory: ./.local/share/quillet-device.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg)
        return std::string(xdg) + "/quillet-device";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.local/share/quillet-device";
}

} // namespace quillet
