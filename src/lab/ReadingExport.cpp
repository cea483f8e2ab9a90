/*
 * Turns the history log's records into ExportReading values and writes them as CSV or GeoJSON.
 * readingsForExport reads each record's time, magnitude and position one by one, each falling to
 * nullopt on its own when unreadable, then asks the Earth field model for the expected field and
 * compares it with the magnitude. Both writers go through cellsOf, so a CSV row and the matching
 * GeoJSON properties carry the same text; the GeoJSON writer only quotes the time and writes null
 * for empty cells.
 */
#include "lab/ReadingExport.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace quillet {

namespace {
// A finite number value is kept as it is. Anything else is read as text, trimmed of spaces at both
// ends (not tabs), and must parse whole as a plain decimal: " 48.3 " gives 48.3, while "4.8e1"
// stops at the 'e' and "+4" is refused by from_chars, so both give nullopt.
std::optional<double> readMagnitude(const Value* value) {
    if (!value) return std::nullopt;
    if (value->isNumber()) {
        double v = value->asDouble();
        return std::isfinite(v) ? std::optional(v) : std::nullopt;
    }
    std::string_view text = value->asString();
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    double v = 0;
    auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
    // from_chars reads "nan" and "inf" too; the finiteness check turns those away.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<GeoPosition> readPosition(const Dictionary& record) {
    const Value* lat = record.find("Lat");
    const Value* lon = record.find("Lon");
    if (!lat || !lon || !lat->isNumber() || !lon->isNumber()) return std::nullopt;
    double latitude = lat->asDouble(), longitude = lon->asDouble();
    // The bounds are inclusive, so 90 and -180 pass; only exactly 0, 0 is dropped, and 0, 12 is
    // kept.
    if (!std::isfinite(latitude) || !std::isfinite(longitude) || std::fabs(latitude) > 90 ||
        std::fabs(longitude) > 180 || (latitude == 0 && longitude == 0))
        return std::nullopt;
    return GeoPosition{latitude, longitude, 0};
}

std::optional<LocalDateTime> readTime(const Dictionary& record) {
    const Value* date = record.find("Date");
    const Value* time = record.find("Time");
    if (!date || !time || !date->isString() || !time->isString()) return std::nullopt;
    return LocalDateTime::parse(date->asString(), time->asString());
}

// The shortest decimal that reads back as `v`, without an exponent (spreadsheets and GeoJSON
// viewers read "-0.0005" more surely than "-5e-04").
template <typename Number> std::string shortest(Number v) {
    // Fixed notation of a double can need more than 300 digits (1e308 alone has 309), so the
    // buffer is sized for the longest finite value.
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed).ptr;
    return std::string(text, end);
}

// A latitude or longitude as the 32-bit float the log stores.
std::string degrees(double v) {
    // Casting first makes to_chars pick the shortest text for the float; the double widened from
    // that float would print with all of its extra digits.
    return shortest(static_cast<float>(v));
}

std::string fixed(double v, int decimals) {
    char text[48];
    // snprintf rounds to the given places: fixed(49.1344, 3) gives "49.134".
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// The values every export writes for a reading, in column order; empty when unknown.
struct Cells {
    std::string time, magnitude, latitude, longitude, expected, anomaly, percent;
};

Cells cellsOf(const ExportReading& r) {
    Cells c;
    if (r.time) c.time = r.time->iso8601();
    if (r.magnitude) c.magnitude = shortest(*r.magnitude);
    if (r.position) {
        c.latitude = degrees(r.position->latitude);
        c.longitude = degrees(r.position->longitude);
    }
    if (r.expected) c.expected = fixed(r.expected->total, 3);
    if (r.anomaly) {
        c.anomaly = fixed(r.anomaly->difference, 3);
        c.percent = fixed(r.anomaly->percent, 2);
    }
    return c;
}

// A JSON number, or null for an empty cell.
const std::string& jsonNumber(const std::string& cell) {
    // The result refers either to the static or to `cell` itself, so it lives only as long as the
    // caller's Cells; each use below appends it at once.
    static const std::string null = "null";
    return cell.empty() ? null : cell;
}
} // namespace

std::vector<ExportReading> readingsForExport(const Array& history, const EarthFieldModel& model) {
    std::vector<ExportReading> readings;
    // Element 0 is never exported, hence size - 1; the empty check keeps that subtraction from
    // wrapping around to a huge reserve on an empty array.
    readings.reserve(history.empty() ? 0 : history.size() - 1);
    for (std::size_t i = 1; i < history.size(); ++i) {
        if (!history[i].isDictionary()) continue;
        const Dictionary& record = history[i].asDictionary();
        ExportReading r;
        r.time = readTime(record);
        r.magnitude = readMagnitude(record.find("Magnitude"));
        r.position = readPosition(record);
        // The model needs both place and instant; a field outside the model's span is dropped, so
        // expected, and with it anomaly, stays nullopt.
        if (r.time && r.position) {
            auto field = model.fieldAt(*r.position, r.time->instant());
            if (field && field->validity == ModelValidity::Within) r.expected = field;
        }
        if (r.magnitude && r.expected)
            r.anomaly = compareWithEarthField(*r.magnitude, r.expected->total);
        readings.push_back(std::move(r));
    }
    return readings;
}

std::string readingsAsCsv(const std::vector<ExportReading>& readings) {
    std::string out =
        "time,magnitude_uT,latitude,longitude,expected_uT,anomaly_uT,anomaly_percent\n";
    for (const auto& reading : readings) {
        Cells c = cellsOf(reading);
        // Six cells each end in a comma and the percentage closes the row, so a reading with
        // nothing known writes ",,,,,," and a newline.
        for (const std::string* cell :
             {&c.time, &c.magnitude, &c.latitude, &c.longitude, &c.expected, &c.anomaly}) {
            out += *cell;
            out += ',';
        }
        out += c.percent;
        out += '\n';
    }
    return out;
}

std::string readingsAsGeoJson(const std::vector<ExportReading>& readings) {
    std::string out = "{\"type\":\"FeatureCollection\",\"features\":[";
    // The first feature follows a bare newline and every later one ",\n", so each feature sits on
    // its own line with no trailing comma; no readings give an empty features array.
    const char* separator = "\n";
    for (const auto& reading : readings) {
        Cells c = cellsOf(reading);
        out += separator;
        separator = ",\n";
        out += "{\"type\":\"Feature\",\"geometry\":";
        if (reading.position)
            out += "{\"type\":\"Point\",\"coordinates\":[" + c.longitude + "," + c.latitude + "]}";
        else
            out += "null";
        out += ",\"properties\":{\"time\":";
        // The time is the only quoted property; iso8601 writes only digits, '-', ':', 'T' and '+',
        // so it needs no escaping.
        out += c.time.empty() ? "null" : "\"" + c.time + "\"";
        out += ",\"magnitude_uT\":" + jsonNumber(c.magnitude);
        out += ",\"latitude\":" + jsonNumber(c.latitude);
        out += ",\"longitude\":" + jsonNumber(c.longitude);
        out += ",\"expected_uT\":" + jsonNumber(c.expected);
        out += ",\"anomaly_uT\":" + jsonNumber(c.anomaly);
        out += ",\"anomaly_percent\":" + jsonNumber(c.percent);
        out += "}}";
    }
    out += "\n]}\n";
    return out;
}

} // namespace quillet
