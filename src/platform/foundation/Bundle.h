#pragma once

#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace quillet {

// An app bundle: a folder with Info.plist and resources looked up by name and type.
class Bundle {
public:
    // The running app's bundle (a copy: safe from any thread); the device installs it
    // (configureMain) before the app starts, an empty bundle until then.
    static Bundle main();
    // `bundleIdentifier`, when not empty, replaces Info.plist's CFBundleIdentifier: the device
    // installs one bundle under the identifier of the chosen edition.
    static void configureMain(const std::string& path, const std::string& bundleIdentifier = "");

    explicit Bundle(std::string path, const std::string& bundleIdentifier = "");

    const std::string& bundlePath() const { return path_; }
    const Dictionary& infoDictionary() const { return *info_; }
    // The Info.plist entry as text, empty when absent.
    std::string infoString(const std::string& key) const;
    std::string bundleIdentifier() const { return infoString("CFBundleIdentifier"); }
    // Full path of resource `name`.`type` (type may be empty, or already part of name).
    std::optional<std::string> pathForResource(const std::string& name,
                                               const std::string& type = "") const;

private:
    std::string path_;
    std::shared_ptr<const Dictionary> info_; // shared by the copies
};

} // namespace quillet
