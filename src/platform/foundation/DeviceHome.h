#pragma once

#include "platform/foundation/Expected.h"

#include <string>

namespace quillet {

// Where a device keeps everything of its users: one folder (the device home) holding one
// container per installed app and the pasteboards every app shares.
//   <home>/Containers/<bundle id>/Documents
//   <home>/Containers/<bundle id>/Library/Caches
//   <home>/Containers/<bundle id>/Library/Preferences/<bundle id>.plist
//   <home>/Pasteboards/
class DeviceHome {
public:
    // The device's home (a copy: safe from any thread); set by the device before any app runs,
    // the default root with no app until then.
    static DeviceHome current();
    static void configure(const std::string& root, const std::string& bundleIdentifier);

    DeviceHome(std::string root, std::string bundleIdentifier);

    const std::string& root() const { return root_; }
    const std::string& bundleIdentifier() const { return bundleIdentifier_; }
    std::string containerDirectory() const;
    std::string documentsDirectory() const;
    std::string cachesDirectory() const;
    std::string preferencesFile() const;
    std::string pasteboardsDirectory() const;
    // Creates the container's folders (and the pasteboard folder) if missing.
    Expected<void> createDirectories() const;
    // Whether a new file can be written in each folder the device writes to (the home, the
    // container's documents, caches and preferences, the pasteboards): a file on a read-only
    // or full file system cannot. Writes one in each and removes it.
    Expected<void> canWrite() const;

    // $XDG_DATA_HOME/quillet-device, or ~/.local/share/quillet-device.
    static std::string defaultRoot();

private:
    std::string root_;
    std::string bundleIdentifier_;
};

} // namespace quillet
