/*
 * Keeps one process-wide main bundle behind a mutex and builds bundles from a folder's Info.plist.
 * main hands out a copy taken under the lock, and configureMain replaces the stored bundle, so a
 * reader sees either the old bundle or the new one whole. The constructor reads the plist once
 * into an immutable dictionary that every copy shares, so copying a bundle never rereads it.
 */
#include "platform/foundation/Bundle.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

#include <mutex>

namespace quillet {

namespace {
// Never destroyed: background work may read the bundle while the process exits.
std::mutex& mainMutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
}
Bundle& mainInstance() {
    static auto* instance = new Bundle("");
    return *instance;
}
} // namespace

Bundle Bundle::main() {
    std::lock_guard lock(mainMutex());
    return mainInstance();
}

void Bundle::configureMain(const std::string& path, const std::string& bundleIdentifier) {
    // Built before the lock is taken, so reading Info.plist does not hold up callers of main.
    Bundle bundle(path, bundleIdentifier);
    std::lock_guard lock(mainMutex());
    mainInstance() = std::move(bundle);
}

Bundle::Bundle(std::string path, const std::string& bundleIdentifier) : path_(std::move(path)) {
    Dictionary info;
    if (!path_.empty()) {
        std::string infoPath = FileManager::joinPath(path_, "Info.plist");
        auto read = PropertyList::readFile(infoPath);
        if (read && read->isDictionary()) {
            info = std::move(read->asDictionary());
        } else {
            // Reached both when the read failed and when the plist is not a dictionary; only a
            // failed read has an error text to show.
            logLine("Bundle %s has no readable Info.plist: %s", path_.c_str(),
                    read ? "" : read.error().localizedDescription().c_str());
        }
    }
    if (!bundleIdentifier.empty()) info.set("CFBundleIdentifier", Value(bundleIdentifier));
    info_ = std::make_shared<const Dictionary>(std::move(info));
}

std::string Bundle::infoString(const std::string& key) const {
    const Value* v = info_->find(key);
    return v && v->isString() ? std::string(v->asString()) : std::string();
}

std::optional<std::string> Bundle::pathForResource(const std::string& name,
                                                   const std::string& type) const {
    if (path_.empty() || name.empty()) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    // Searched in this order and the first regular file wins: "a.png" is tried as <path>/a.png,
    // then in images, sounds and ui.
    for (const char* sub : {"", "images", "sounds", "ui"}) {
        std::string dir = *sub ? FileManager::joinPath(path_, sub) : path_;
        std::string candidate = FileManager::joinPath(dir, file);
        if (FileManager::fileExists(candidate) && !FileManager::isDirectory(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quillet
