#include "app/HistoryStore.h"

#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace quillet {

void HistoryStore::load(const std::string& path, const std::string& templatePath) {
    path_ = path;
    records_.clear();
    Error error;
    if (FileManager::fileExists(path)) {
        auto value = PropertyList::readFile(path, &error);
        if (value && value->isArray()) {
            records_ = std::move(value->asArray());
            rebuildText();
            return;
        }
        std::string aside = path + ".corrupt";
        FileManager::removeItem(aside);
        FileManager::moveItem(path, aside);
        logLine("History file %s could not be read; moved aside to %s, starting a new history",
                path.c_str(), aside.c_str());
    }
    auto fresh = PropertyList::readFile(templatePath, &error);
    if (fresh && fresh->isArray()) {
        records_ = std::move(fresh->asArray());
        FileManager::copyItem(templatePath, path);
    } else {
        logLine("History template %s could not be read: %s", templatePath.c_str(),
                error.localizedDescription().c_str());
    }
    rebuildText();
}

void HistoryStore::rebuildText() {
    text_.clear();
    offsets_.clear();
    for (const auto& r : records_) {
        offsets_.push_back(text_.size());
        PropertyList::appendXmlElement(text_, r, 1);
    }
}

void HistoryStore::append(Value record) {
    offsets_.push_back(text_.size());
    PropertyList::appendXmlElement(text_, record, 1);
    records_.push_back(std::move(record));
}

void HistoryStore::removeLast() {
    if (records_.empty()) return;
    records_.pop_back();
    text_.resize(offsets_.back());
    offsets_.pop_back();
}

void HistoryStore::removeReadings() {
    while (records_.size() > 1)
        removeLast();
}

bool HistoryStore::save() {
    if (path_.empty()) return false;
    std::string document = PropertyList::xmlHeader();
    if (records_.empty()) {
        document += "<array/>\n";
    } else {
        document.reserve(document.size() + text_.size() + 32);
        document += "<array>\n";
        document += text_;
        document += "</array>\n";
    }
    document += PropertyList::xmlFooter();
    Error error;
    if (FileManager::writeAtomically(path_, document, &error)) return true;
    logLine("History file could not be written: %s", error.localizedDescription().c_str());
    return false;
}

} // namespace quillet
