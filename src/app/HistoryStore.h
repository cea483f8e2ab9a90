#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <vector>

namespace quillet {

// The reading history: an array whose element 0 is the leading entry from the bundle's
// template, kept in memory and written whole to its property-list file after every change.
// The XML text and the log block of each element are kept, so a change costs little more than
// writing the file's bytes, however long the history.
class HistoryStore {
public:
    // Reads the file. A file that is missing or cannot be read as an array is replaced by the
    // template; an unreadable one is first moved aside as "<name>.corrupt-<time>", so nothing
    // is lost. Without a readable template the new history holds leadingEntry().
    void load(const std::string& path, const std::string& templatePath);
    // A leading entry of the template's shape: a reading record at the Royal Observatory.
    static Dictionary leadingEntry();

    const Array& records() const { return records_; }
    std::size_t size() const { return records_.size(); }
    const std::string& path() const { return path_; }
    // The log text of the readings (every element but the leading entry).
    const std::string& logText() const { return logText_; }

    void append(Value record);
    void removeLast();
    // Removes every reading and keeps the leading entry.
    void removeReadings();
    // Writes the whole array atomically; false (and the file unchanged) on failure.
    bool save();

private:
    void rebuildText();
    void appendText(const Value& record);

    std::string path_;
    Array records_;
    std::string text_;                 // the XML of every element, in order
    std::vector<std::size_t> offsets_; // where each element's XML starts
    std::string logText_;              // the log header and one block per reading
    std::vector<std::size_t> logOffsets_;
};

} // namespace quillet
