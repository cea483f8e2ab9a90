/*
 * Keeps each named pasteboard as one XML property list file in the device home's pasteboard
 * folder. The file holds the name, the persistence flag, the owner's process id and start time,
 * and the items. Every read goes through readRecord, which answers nothing when the file is
 * missing or malformed, holds another name, or belongs to a non-persistent owner that is no longer
 * running. Every change goes through recordOrNew and writeRecord, which rewrite the whole file, so
 * a change to one field keeps the others.
 */
#include "platform/pasteboard/Pasteboard.h"

#include "platform/foundation/DeviceHome.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace quillet {

namespace {

// Keys of the stored dictionary; readRecord and writeRecord must use the same ones.
constexpr const char* kNameKey = "name";
constexpr const char* kPersistentKey = "persistent";
constexpr const char* kOwnerProcessKey = "ownerProcess";
constexpr const char* kOwnerStartKey = "ownerStart";
constexpr const char* kItemsKey = "items";

// The start time of a process (clock ticks since boot, field 22 of /proc/<pid>/stat), which
// tells a running owner apart from a later process that reuses its id. 0 when not running.
std::int64_t processStartTime(std::int64_t pid) {
    auto stat = FileManager::readFile("/proc/" + std::to_string(pid) + "/stat");
    // An unreadable stat file is taken as no such process.
    if (!stat) return 0;
    // The command name (field 2) is in parentheses and may itself hold spaces or ')'.
    auto close = stat->rfind(')');
    if (close == std::string::npos) return 0;
    // Fields are counted from the last ')', which ends field 2, and each space starts the next
    // field. For "7 (a b) S 1 …", the space after ')' starts field 3 at 'S'. The loop stops with i
    // at the first character of field 22.
    int field = 2;
    std::size_t i = close + 1;
    while (i < stat->size() && field < 22) {
        if ((*stat)[i] == ' ') ++field;
        ++i;
    }
    // strtoll stops at the next space; a line cut short before field 22 leaves i at the end and
    // yields 0.
    return std::strtoll(stat->c_str() + i, nullptr, 10);
}

bool ownerIsRunning(std::int64_t pid, std::int64_t start) {
    // Matching the start time as well as the pid keeps a reused pid from reviving an expired
    // pasteboard. A pid of 0 or less, or a start of 0, never counts as running.
    return pid > 0 && start != 0 && processStartTime(pid) == start;
}

} // namespace

std::string Pasteboard::pathForName(std::string_view name) {
    // Names become file names: anything but letters, digits, '-', '_' and a '.' that does not
    // start the name is written as %XX, so no name can reach outside the folder.
    std::string file;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (std::isalnum(c) || c == '-' || c == '_' || (c == '.' && i > 0)) {
            file.push_back(static_cast<char>(c));
        } else {
            // "%XX" plus the terminator fills the four bytes. For example, ".a/b" becomes
            // "%2Ea%2Fb.pasteboard", because a leading '.' is escaped.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            file += escaped;
        }
    }
    return FileManager::joinPath(DeviceHome::current().pasteboardsDirectory(),
                                 file + ".pasteboard");
}

std::optional<Pasteboard::Record> Pasteboard::readRecord(const std::string& path,
                                                         std::string_view name) {
    auto plist = PropertyList::readFile(path);
    // A missing or unparsable file, or one whose top level is not a dictionary, reads as absent.
    if (!plist || !plist->isDictionary()) return std::nullopt;
    const Value* storedName = plist->find(kNameKey);
    // A file whose stored name differs from the requested name reads as absent.
    if (!storedName || storedName->asString() != name) return std::nullopt;
    Record record;
    if (const Value* v = plist->find(kPersistentKey)) record.persistent = v->asBool();
    if (const Value* v = plist->find(kOwnerProcessKey)) record.ownerProcess = v->asInt64();
    if (const Value* v = plist->find(kOwnerStartKey)) record.ownerStart = v->asInt64();
    // A non-persistent record whose owner is gone reads as absent, although its file stays on disk
    // until it is overwritten or removed.
    if (!record.persistent && !ownerIsRunning(record.ownerProcess, record.ownerStart))
        return std::nullopt;
    // Entries of the items array that are not dictionaries are skipped instead of failing the
    // read.
    if (const Value* items = plist->find(kItemsKey); items && items->isArray()) {
        for (const Value& item : items->asArray())
            if (item.isDictionary()) record.items.push_back(item.asDictionary());
    }
    return record;
}

std::shared_ptr<Pasteboard> Pasteboard::pasteboardWithName(std::string_view name, Create create) {
    std::string path = pathForName(name);
    // The object is built before the lookup because writeRecord needs its name and path.
    std::shared_ptr<Pasteboard> pasteboard(new Pasteboard(std::string(name), path));
    // The object keeps no content; a live record is only checked here and is read again on every
    // later call.
    if (readRecord(path, name)) return pasteboard;
    if (create == Create::No) return nullptr;
    if (!FileManager::createDirectories(DeviceHome::current().pasteboardsDirectory()))
        return nullptr;
    // A created pasteboard is owned by this process and is not persistent, so it reads as absent
    // once this process ends.
    if (!pasteboard->writeRecord(newRecord())) return nullptr;
    return pasteboard;
}

Expected<void> Pasteboard::removePasteboardWithName(std::string_view name) {
    std::string path = pathForName(name);
    // Removing a pasteboard that has no file succeeds.
    if (!FileManager::fileExists(path)) return {};
    return FileManager::removeItem(path);
}

std::optional<Pasteboard::Record> Pasteboard::currentRecord() const {
    return readRecord(path_, name_);
}

Expected<void> Pasteboard::writeRecord(const Record& record) const {
    Array items;
    items.reserve(record.items.size());
    for (const Item& item : record.items)
        items.emplace_back(item);
    Dictionary plist;
    plist.append(kNameKey, Value(name_));
    plist.append(kPersistentKey, Value(record.persistent));
    // The owner fields are stored as long long Values and read back with asInt64.
    plist.append(kOwnerProcessKey, Value(static_cast<long long>(record.ownerProcess)));
    plist.append(kOwnerStartKey, Value(static_cast<long long>(record.ownerStart)));
    plist.append(kItemsKey, Value(std::move(items)));
    return PropertyList::writeFile(path_, Value(std::move(plist)), PropertyList::Format::Xml);
}

// A pasteboard removed (or expired) after it was looked up is written again as this process's
// own, so a change through a held object is never lost silently.
Pasteboard::Record Pasteboard::recordOrNew() const {
    if (auto record = currentRecord()) return *record;
    return newRecord();
}

Pasteboard::Record Pasteboard::newRecord() {
    Record record;
    // The start time is recorded so that ownerIsRunning can later tell this process from one that
    // reuses its pid.
    record.ownerProcess = getpid();
    record.ownerStart = processStartTime(record.ownerProcess);
    return record;
}

bool Pasteboard::isPersistent() const {
    auto record = currentRecord();
    // An absent record counts as not persistent.
    return record && record->persistent;
}

Expected<void> Pasteboard::setPersistent(bool persistent) {
    // Starting from the current record keeps its items and owner; only the flag changes.
    Record record = recordOrNew();
    record.persistent = persistent;
    return writeRecord(record);
}

std::vector<Pasteboard::Item> Pasteboard::items() const {
    auto record = currentRecord();
    return record ? record->items : std::vector<Item>{};
}

Expected<void> Pasteboard::setItems(std::vector<Item> items) {
    // The persistence flag and owner of an existing record are kept; only the items are replaced.
    Record record = recordOrNew();
    record.items = std::move(items);
    return writeRecord(record);
}

std::vector<std::string> Pasteboard::pasteboardTypes() const {
    std::vector<std::string> types;
    // An empty pasteboard has no types.
    auto all = items();
    if (!all.empty())
        for (const auto& [type, value] : all.front())
            types.push_back(type);
    return types;
}

std::optional<Bytes> Pasteboard::dataForPasteboardType(std::string_view type) const {
    // Items are searched in order, and the first item holding the type decides. When its value is
    // not data, later items are not consulted.
    for (const Item& item : items()) {
        if (const Value* v = item.find(type)) {
            if (!v->isData()) return std::nullopt;
            return v->asData();
        }
    }
    return std::nullopt;
}

Expected<void> Pasteboard::setDataForPasteboardType(const Bytes& data, std::string_view type) {
    Item item;
    item.append(std::string(type), Value::data(data));
    // Goes through setItems, so the persistence and owner of an existing record are kept.
    return setItems({std::move(item)});
}

} // namespace quillet
