#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>

namespace quillet {

// The reading record and the log text made from the history.
class ReadingLog {
public:
    // A record of five entries: "Magnitude" (the magnitude label's text), "Time" ("HH:mm:ss")
    // and "Date" ("yyyy-MM-dd") of one instant in local time, "Lat" and "Lon" (32-bit floats,
    // 0 when the position is unknown).
    static Dictionary makeRecord(std::string_view magnitudeText, Date now,
                                 std::optional<std::pair<double, double>> position);

    // The log text: a header, then one block per reading (elements 1 to the end; element 0 is
    // the history's leading entry). Linear in the number of readings.
    static std::string text(const Array& history);
    // Appends the log block of one reading.
    static void appendBlock(std::string& out, const Value& record);
    static constexpr const char* kHeader = "Quillet App Readings\n\n";

    // A value as the log shows it: strings as they are, numbers in the short form of a 32-bit
    // float (at most 7 significant digits, no trailing zeros: 0.0 is "0", 48.25 is "48.25").
    static void appendField(std::string& out, const Value* value);
    static std::string shortFloat(float value);
};

} // namespace quillet
