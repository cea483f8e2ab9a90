#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// A named pasteboard shared by every app on the device. Each pasteboard is one file in the
// device home's pasteboard folder, replaced atomically on every change, and every read goes
// back to that file, so a change made by another app process is seen at the next call.
// A pasteboard holds items; an item maps pasteboard types to data.
// A persistent pasteboard lasts until it is removed; one that is not persistent lasts while
// the process that created it runs (afterwards it is looked up as absent).
// Safe from any thread; concurrent writers to one pasteboard replace each other's content.
class Pasteboard {
public:
    using Item = Dictionary; // type -> data

    enum class Create { No, Yes };

    // The pasteboard with this name. With Create::No, nullptr when it does not exist; with
    // Create::Yes, an empty, non-persistent pasteboard is made when needed (nullptr only when
    // its file cannot be written).
    static std::shared_ptr<Pasteboard> pasteboardWithName(std::string_view name, Create create);
    static Expected<void> removePasteboardWithName(std::string_view name);

    const std::string& name() const { return name_; }

    bool isPersistent() const;
    Expected<void> setPersistent(bool persistent);

    std::vector<Item> items() const;
    Expected<void> setItems(std::vector<Item> items);
    std::size_t numberOfItems() const { return items().size(); }

    // The types of the first item.
    std::vector<std::string> pasteboardTypes() const;
    // The data of `type` in the first item that has it; nullopt when no item has it or its
    // value is not data.
    std::optional<Bytes> dataForPasteboardType(std::string_view type) const;
    // Replaces the content with one item holding `data` under `type`.
    Expected<void> setDataForPasteboardType(const Bytes& data, std::string_view type);

private:
    Pasteboard(std::string name, std::string path)
        : name_(std::move(name)), path_(std::move(path)) {}

    struct Record {
        bool persistent = false;
        std::int64_t ownerProcess = 0;
        std::int64_t ownerStart = 0;
        std::vector<Item> items;
    };
    static std::string pathForName(std::string_view name);
    static std::optional<Record> readRecord(const std::string& path, std::string_view name);
    static Record newRecord();
    std::optional<Record> currentRecord() const;
    Record recordOrNew() const;
    Expected<void> writeRecord(const Record& record) const;

    std::string name_;
    std::string path_;
};

} // namespace quillet
