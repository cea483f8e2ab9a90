/*
 * Keeps the reading history as an array together with its XML and log text, built element by
 * element. load fills the array from the file, from the template, or with a made-up leading entry,
 * then builds both texts. append and removeLast change the array and both texts together, using
 * offsets that mark where each element's text begins. save writes the kept XML between the
 * property-list header and footer.
 */
#include "app/HistoryStore.h"

#include "app/ReadingLog.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/PropertyList.h"

namespace quillet {

void HistoryStore::load(const std::string& path, const std::string& templatePath) {
    path_ = path;
    records_.clear();
    FileManager::removeLeftoverTemporaryFiles(path);
    if (FileManager::fileExists(path)) {
        auto value = PropertyList::readFile(path);
        if (value && value->isArray()) {
            records_ = std::move(value->asArray());
            rebuildText();
            return;
        }
        auto aside = FileManager::moveAsideAsCorrupt(path);
        logLine(
            "History file %s could not be read; %s, starting a new history", path.c_str(),
            aside ? ("moved aside to " + *aside).c_str()
                  : ("could not be moved aside: " + aside.error().localizedDescription()).c_str());
    }
    auto fresh = PropertyList::readFile(templatePath);
    if (fresh && fresh->isArray()) {
        records_ = std::move(fresh->asArray());
        // Without the copy the first save writes the file.
        (void)FileManager::copyItem(templatePath, path);
        rebuildText();
        return;
    }
    // Without the template the first reading would become the leading entry, never listed or
    // mailed: the history starts with one made here instead.
    logLine("History template %s could not be read: %s; starting the history with a leading "
            "entry of its own",
            templatePath.c_str(),
            fresh ? "it holds no array" : fresh.error().localizedDescription().c_str());
    records_.push_back(Value(leadingEntry()));
    rebuildText();
    // Saved at once so that the file holds the made-up leading entry too.
    save();
}

Dictionary HistoryStore::leadingEntry() {
    return Dictionary{{"Magnitude", Value("0.0")},
                      {"Time", Value("00:00:00")},
                      {"Date", Value("2012-01-01")},
                      {"Lat", Value(51.476852)},
                      {"Lon", Value(-0.0005)}};
}

void HistoryStore::appendText(const Value& record) {
    // Offsets are recorded before appending, so removeLast can cut each text back to where this
    // element began.
    offsets_.push_back(text_.size());
    PropertyList::appendXmlElement(text_, record, 1);
    // The leading entry is never listed in the log.
    logOffsets_.push_back(logText_.size());
    // offsets_ already counts this element, so a size of 1 means this is element 0.
    if (offsets_.size() > 1) ReadingLog::appendBlock(logText_, record);
}

void HistoryStore::rebuildText() {
    text_.clear();
    offsets_.clear();
    // The log restarts from its header, and each reading's block follows it.
    logText_ = ReadingLog::kHeader;
    logOffsets_.clear();
    for (const auto& r : records_)
        appendText(r);
}

void HistoryStore::append(Value record) {
    appendText(record);
    // The record's text is built before the record is moved into the array.
    records_.push_back(std::move(record));
}

void HistoryStore::removeLast() {
    if (records_.empty()) return;
    records_.pop_back();
    // Cutting back to the last offsets drops exactly the removed element's XML and log block, so
    // each offset vector keeps one entry per record.
    text_.resize(offsets_.back());
    offsets_.pop_back();
    logText_.resize(logOffsets_.back());
    logOffsets_.pop_back();
}

void HistoryStore::removeReadings() {
    // Stops at one record; on an empty history the loop does nothing.
    while (records_.size() > 1)
        removeLast();
}

bool HistoryStore::save() {
    if (path_.empty()) return false;
    Expected<void> written =
        records_.empty()
            ? FileManager::writeAtomically(
                  path_, {PropertyList::xmlHeader(), "<array/>\n", PropertyList::xmlFooter()})
            : FileManager::writeAtomically(path_, {PropertyList::xmlHeader(), "<array>\n", text_,
                                                   "</array>\n", PropertyList::xmlFooter()});
    if (!written)
        logLine("History file could not be written: %s",
                written.error().localizedDescription().c_str());
    return written.has_value();
}

} // namespace quillet
