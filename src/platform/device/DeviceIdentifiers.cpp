#include "platform/device/DeviceIdentifiers.h"

#include "platform/crypto/Digest.h"
#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UUID.h"

#include <cerrno>
#include <unistd.h>

namespace quillet {

namespace {

constexpr const char* kAdvertisingIdentifierKey = "advertisingIdentifier";
constexpr const char* kTrackingEnabledKey = "advertisingTrackingEnabled";
constexpr const char* kVendorIdentifierKey = "identifierForVendor";
constexpr const char* kUniqueIdentifierKey = "uniqueIdentifier";

// The identifiers a file's content holds; nullopt when it holds none.
std::optional<DeviceIdentifiers> identifiersIn(std::string_view bytes) {
    auto plist = PropertyList::parse(bytes);
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const Value* advertising = plist->find(kAdvertisingIdentifierKey);
    const Value* tracking = plist->find(kTrackingEnabledKey);
    const Value* vendor = plist->find(kVendorIdentifierKey);
    const Value* unique = plist->find(kUniqueIdentifierKey);
    if (!advertising || !advertising->isString() || !tracking || !tracking->isBool() || !vendor ||
        !vendor->isString() || (unique && !unique->isString()))
        return std::nullopt;
    DeviceIdentifiers identifiers{std::string(advertising->asString()), tracking->asBool(),
                                  std::string(vendor->asString()), std::nullopt};
    if (unique) identifiers.uniqueIdentifier = std::string(unique->asString());
    return identifiers;
}

Value toPropertyList(const DeviceIdentifiers& identifiers) {
    Dictionary plist{
        {kAdvertisingIdentifierKey, Value(identifiers.advertisingIdentifier)},
        {kTrackingEnabledKey, Value(identifiers.advertisingTrackingEnabled)},
        {kVendorIdentifierKey, Value(identifiers.identifierForVendor)},
    };
    if (identifiers.uniqueIdentifier)
        plist.append(kUniqueIdentifierKey, Value(*identifiers.uniqueIdentifier));
    return Value(std::move(plist));
}

Error cannotBeStored() {
    return Error::make("NSCocoaErrorDomain", 513, "The device identifiers cannot be stored.");
}

// Writes the file only when none exists: the new content is written beside it and linked into
// place, which does nothing when another process got there first.
Expected<void> createOnce(const std::string& path, const DeviceIdentifiers& identifiers) {
    auto bytes = PropertyList::serialize(toPropertyList(identifiers), PropertyList::Format::Xml);
    if (!bytes) return bytes.error();
    std::string temporary = path + "." + ProcessInfo::globallyUniqueString() + ".new";
    if (auto written = FileManager::writeAtomically(temporary, *bytes); !written) return written;
    bool linked = link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    unlink(temporary.c_str());
    if (!linked) return cannotBeStored();
    return {};
}

} // namespace

std::string DeviceIdentifiers::path() {
    return FileManager::joinPath(DeviceHome::current().root(), "DeviceIdentifiers.plist");
}

Expected<DeviceIdentifiers> DeviceIdentifiers::current() {
    std::string file = path();
    Expected<std::string> stored = FileManager::readFile(file);
    if (stored) {
        if (auto existing = identifiersIn(*stored)) return std::move(*existing);
    }
    // A file that is there but holds no identifiers is kept for inspection, and they are made
    // again (a file that cannot be moved aside makes the write below fail). What the read found
    // decides: another process may make the file any moment, and that one is not corrupt.
    if (stored || stored.error().code != FileManager::kNoSuchFileError)
        (void)FileManager::moveAsideAsCorrupt(file);
    if (auto made = FileManager::createDirectories(DeviceHome::current().root()); !made)
        return made.error();
    DeviceIdentifiers made{UUID::createString(), true, UUID::createString(),
                           Digest::sha1Hex(UUID::createString())};
    if (auto created = createOnce(file, made); !created) return created.error();
    // This process's identifiers, or those of one that got there first.
    if (auto written = FileManager::readFile(file)) {
        if (auto identifiers = identifiersIn(*written)) return std::move(*identifiers);
    }
    return cannotBeStored();
}

Expected<void> DeviceIdentifiers::setAdvertisingTrackingEnabled(bool enabled) {
    auto identifiers = current();
    if (!identifiers) return cannotBeStored();
    identifiers->advertisingTrackingEnabled = enabled;
    return PropertyList::writeFile(path(), toPropertyList(*identifiers), PropertyList::Format::Xml);
}

} // namespace quillet
