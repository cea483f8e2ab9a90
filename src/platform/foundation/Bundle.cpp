#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace quillet {

namespace {
Bundle*& mainInstance() {
    static Bundle* instance = nullptr;
    return instance;
}
} // namespace

Bundle& Bundle::main() {
    auto& instance = mainInstance();
    if (!instance) instance = new Bundle("");
    return *instance;
}

void Bundle::configureMain(const std::string& path, const std::string& bundleIdentifier) {
    // Replaced bundles are kept: earlier callers may still hold references.
    mainInstance() = new Bundle(path, bundleIdentifier);
}

Bundle::Bundle(std::string path, const std::string& bundleIdentifier) : path_(std::move(path)) {
    if (!path_.empty()) {
        std::string infoPath = FileManager::joinPath(path_, "Info.plist");
        Error error;
        auto info = PropertyList::readFile(infoPath, &error);
        if (info && info->isDictionary()) {
            info_ = std::move(info->asDictionary());
        } else {
            logLine("Bundle %s has no readable Info.plist: %s", path_.c_str(),
                    error.localizedDescription().c_str());
        }
    }
    if (!bundleIdentifier.empty()) info_.set("CFBundleIdentifier", Value(bundleIdentifier));
}

std::string Bundle::infoString(const std::string& key) const {
    const Value* v = info_.find(key);
    return v && v->isString() ? std::string(v->asString()) : std::string();
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
    if (path_.empty() || name.empty()) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    for (const char* sub : {"", "images", "sounds", "ui"}) {
        std::string dir = *sub ? FileManager::joinPath(path_, sub) : path_;
        std::string candidate = FileManager::joinPath(dir, file);
        if (FileManager::fileExists(candidate) && !FileManager::isDirectory(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quillet
