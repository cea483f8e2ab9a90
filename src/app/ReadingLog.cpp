/*
 * Builds one reading's record and turns a history of records into plain log text. makeRecord
 * stamps the magnitude text with the date, the time and the position. text walks the history from
 * element 1 and calls appendBlock for each record. appendBlock formats each field through
 * appendField, which prints numbers with shortFloat.
 */
#include "app/ReadingLog.h"

#include "platform/foundation/DateFormatter.h"

#include <cstdio>

namespace quillet {

Dictionary ReadingLog::makeRecord(std::string_view magnitudeText, Date now,
                                  std::optional<std::pair<double, double>> position) {
    // Both formatters are built on the first call and shared by every later call.
    static const DateFormatter dateFormat("yyyy-MM-dd");
    static const DateFormatter timeFormat("HH:mm:ss");
    Dictionary record;
    record.append("Magnitude", Value(magnitudeText));
    record.append("Time", Value(timeFormat.format(now)));
    record.append("Date", Value(dateFormat.format(now)));
    // Without a position both coordinates are stored as 0.0.
    float lat = position ? static_cast<float>(position->first) : 0.0f;
    float lon = position ? static_cast<float>(position->second) : 0.0f;
    record.append("Lat", Value(lat));
    record.append("Lon", Value(lon));
    return record;
}

std::string ReadingLog::shortFloat(float value) {
    char buffer[32];
    // "%.7g" gives at most 7 significant digits with no trailing zeros, so 48.25f prints "48.25".
    // Its longest float output fits well within 32 bytes. n is the length written, and a negative
    // n yields an empty string.
    int n = std::snprintf(buffer, sizeof buffer, "%.7g", static_cast<double>(value));
    return std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
}

void ReadingLog::appendField(std::string& out, const Value* value) {
    // A key the record lacks (find returns null) prints "(null)" instead of failing.
    if (!value) {
        out += "(null)";
    } else if (value->isString()) {
        out += value->asString();
    } else if (value->isNumber()) {
        out += shortFloat(value->asFloat());
    } else {
        // Values that are neither strings nor numbers fall back to describe.
        out += describe(*value);
    }
}

void ReadingLog::appendBlock(std::string& out, const Value& r) {
    out += "Magnitude = ";
    appendField(out, r.find("Magnitude"));
    out += "\nTime = ";
    appendField(out, r.find("Time"));
    out += " \nDate =  ";
    appendField(out, r.find("Date"));
    out += " \nLatitude = ";
    appendField(out, r.find("Lat"));
    out += " \nLongitude = ";
    appendField(out, r.find("Lon"));
    out += "\n----------------------\n";
}

std::string ReadingLog::text(const Array& history) {
    std::string out = kHeader;
    // Reserves about 150 bytes per printed block, so 11 elements give 10 blocks and 1500 extra
    // bytes.
    if (history.size() > 1) out.reserve(out.size() + (history.size() - 1) * 150);
    for (std::size_t i = 1; i < history.size(); ++i)
        appendBlock(out, history[i]);
    return out;
}

} // namespace quillet
