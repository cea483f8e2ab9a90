// The reading log's CSV and GeoJSON exports, parsed back.
#include "lab/ReadingExport.h"
#include "lab/TimeZoneScope.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <sstream>

namespace quillet {
namespace {

using nlohmann::json;
using testing::kCentralEurope;
using testing::TimeZoneScope;

// Builds one log entry as a dictionary of the five keys. Each value is taken as given, so a case
// can use text, a number or a float.
Value reading(Value magnitude, Value time, Value date, Value lat, Value lon) {
    return Value(Dictionary{{"Magnitude", std::move(magnitude)},
                            {"Time", std::move(time)},
                            {"Date", std::move(date)},
                            {"Lat", std::move(lat)},
                            {"Lon", std::move(lon)}});
}

// A log as the history file holds it, with the readings the exports must cope with. Positions
// are 32-bit floats, as the meter records them.
Array history() {
    // readingsForExport drops the leading entry and the non-dictionary "stray", so fourteen
    // entries give eleven readings, numbered by the comments below.
    return Array{
        // The leading entry: never exported.
        reading("0.0", "00:00:00", "2012-01-01", 51.476852f, -0.0005f),
        // 0: at Greenwich in December 2026, a magnet near.
        reading("89.1", "13:00:00", "2026-12-15", 51.476852f, -0.0005f),
        // 1: no location known (the meter writes 0, 0).
        reading("48.3", "13:00:01", "2026-12-15", 0.0f, 0.0f),
        // 2: a magnitude that cannot be read.
        reading("abc", "13:00:02", "2026-12-15", 51.476852f, -0.0005f),
        // 3: a date that is not the log's form.
        reading("48.3", "13:00:03", "15/12/2026", 51.476852f, -0.0005f),
        // 4: after the model's span.
        reading("48.3", "12:00:00", "2031-06-01", 51.476852f, -0.0005f),
        // 5: Sydney in summer (south and east: the order of the coordinates shows).
        reading("57.2", "10:30:00", "2027-01-20", -33.8688f, 151.2093f),
        // not a dictionary: not a reading
        Value("stray"),
        // 6: nothing at all
        Value(Dictionary{}),
        // 7: a position beyond the globe, and one given as text
        reading("48.3", "13:00:04", "2026-12-15", 95.0f, 10.0f),
        reading("48.3", "13:00:05", "2026-12-15", "51.5", "0.1"),
        // 9: the zeroed meter's negative magnitude, and a number where text is usual
        reading("-0.4", "13:00:06", "2026-12-15", 40.0f, -100.0f),
        reading(Value(47.25), "13:00:07", "2026-12-15", 40.0f, -100.0f),
    };
}

// Splits the text into lines and each line at every comma, with no quoting. Empty cells are kept,
// and a line with no comma gives one cell. When no comma is found, comma - start is huge and
// substr takes the rest of the line.
std::vector<std::vector<std::string>> parseCsv(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> cells;
        std::size_t start = 0;
        while (true) {
            std::size_t comma = line.find(',', start);
            cells.push_back(line.substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        rows.push_back(cells);
    }
    return rows;
}

// The export's column order, shared by the CSV header and the GeoJSON property keys.
const char* const kColumns[] = {"time",        "magnitude_uT", "latitude",       "longitude",
                                "expected_uT", "anomaly_uT",   "anomaly_percent"};

class ReadingExport : public ::testing::Test {
protected:
    // Members are set up in declaration order, so the Central European zone is in force before
    // readings is built. The log's dates and times are read in that zone.
    TimeZoneScope zone{kCentralEurope};
    const EarthFieldModel& model = EarthFieldModel::wmm2025();
    std::vector<ExportReading> readings = readingsForExport(history(), model);

    // The model's total field at height 0. The result is dereferenced unchecked, so this is only
    // for dates within the model's span.
    double expectedAt(double lat, double lon, double secondsSince1970) {
        return model.fieldAt({lat, lon, 0}, Date{secondsSince1970})->total;
    }
};

TEST_F(ReadingExport, CsvHasAHeaderAndOneRowPerReading) {
    auto rows = parseCsv(readingsAsCsv(readings));
    // Fourteen entries give eleven rows, because the leading entry and "stray" are dropped.
    ASSERT_EQ(rows.size(), 12u); // the header and eleven readings
    ASSERT_EQ(rows[0].size(), 7u);
    for (std::size_t i = 0; i < 7; ++i)
        EXPECT_EQ(rows[0][i], kColumns[i]);
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 7u);

    // Greenwich, 13:00 in Central Europe's winter: 12:00 UTC.
    double expected = expectedAt(51.476852f, -0.0005f, 1797336000);
    EXPECT_NEAR(expected, 49.134, 0.001);
    const auto& greenwich = rows[1];
    EXPECT_EQ(greenwich[0], "2026-12-15T13:00:00+01:00");
    EXPECT_EQ(greenwich[1], "89.1");
    // The 32-bit latitude prints as 51.476852, not as the longer decimal of its double widening.
    EXPECT_EQ(greenwich[2], "51.476852");
    EXPECT_EQ(greenwich[3], "-0.0005");
    EXPECT_NEAR(std::stod(greenwich[4]), expected, 0.0005);
    EXPECT_NEAR(std::stod(greenwich[5]), 89.1 - expected, 0.0005);
    // The anomaly is the magnitude minus the expected field, and the percent is that over the
    // expected field times 100.
    EXPECT_NEAR(std::stod(greenwich[6]), (89.1 - expected) / expected * 100, 0.005);

    struct Case {
        std::size_t row;
        const char* what;
        std::vector<std::string> cells; // "*" for a number checked elsewhere
    };
    // Without a position, the model columns are empty. An unreadable magnitude keeps the expected
    // field but no anomaly. An unreadable date empties the time and everything from the model. A
    // 2031 date keeps its time and position but nothing from the model. A latitude past 90, or a
    // position given as text, counts as no position. Sydney's time carries +01:00, because times
    // are read in the process's zone, not the reading's place.
    const Case cases[] = {
        {2, "no position", {"2026-12-15T13:00:01+01:00", "48.3", "", "", "", "", ""}},
        {3,
         "magnitude unreadable",
         {"2026-12-15T13:00:02+01:00", "", "51.476852", "-0.0005", "*", "", ""}},
        {4, "date unreadable", {"", "48.3", "51.476852", "-0.0005", "", "", ""}},
        {5,
         "after the model's span",
         {"2031-06-01T12:00:00+02:00", "48.3", "51.476852", "-0.0005", "", "", ""}},
        {6, "Sydney", {"2027-01-20T10:30:00+01:00", "57.2", "-33.8688", "151.2093", "*", "*", "*"}},
        {7, "empty record", {"", "", "", "", "", "", ""}},
        {8, "latitude beyond 90", {"2026-12-15T13:00:04+01:00", "48.3", "", "", "", "", ""}},
        {9, "position as text", {"2026-12-15T13:00:05+01:00", "48.3", "", "", "", "", ""}},
        {10, "zeroed meter", {"2026-12-15T13:00:06+01:00", "-0.4", "40", "-100", "*", "*", "*"}},
        {11,
         "number magnitude",
         {"2026-12-15T13:00:07+01:00", "47.25", "40", "-100", "*", "*", "*"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::size_t i = 0; i < 7; ++i) {
            // A "*" cell is only required to parse as a number.
            if (c.cells[i] == "*")
                EXPECT_NO_THROW(std::stod(rows[c.row][i])) << kColumns[i];
            else
                EXPECT_EQ(rows[c.row][i], c.cells[i]) << kColumns[i];
        }
    }
}

// Checks a GeoJSON text against the shape of RFC 7946 that the export promises, and answers
// its features.
json validFeatureCollection(const std::string& text) {
    json doc = json::parse(text); // throws on anything that is not JSON
    // The top-level object holds exactly "type" and "features".
    EXPECT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc.at("type"), "FeatureCollection");
    const json& features = doc.at("features");
    EXPECT_TRUE(features.is_array());
    for (const json& f : features) {
        EXPECT_EQ(f.at("type"), "Feature");
        // Each feature holds exactly type, properties and geometry.
        EXPECT_EQ(f.size(), 3u);
        const json& properties = f.at("properties");
        EXPECT_TRUE(properties.is_object());
        // Each feature carries all seven columns. time is text or null, and the rest are numbers
        // or null.
        EXPECT_EQ(properties.size(), 7u);
        for (const char* key : kColumns) {
            const json& v = properties.at(key);
            if (std::string(key) == "time")
                EXPECT_TRUE(v.is_null() || v.is_string()) << key;
            else
                EXPECT_TRUE(v.is_null() || v.is_number()) << key;
        }
        const json& geometry = f.at("geometry");
        // A null geometry is allowed only where the latitude is null too.
        if (geometry.is_null()) {
            EXPECT_TRUE(properties.at("latitude").is_null());
            continue;
        }
        EXPECT_EQ(geometry.size(), 2u);
        EXPECT_EQ(geometry.at("type"), "Point");
        const json& c = geometry.at("coordinates");
        // The coordinates are exactly two numbers, within the globe's ranges.
        EXPECT_TRUE(c.is_array() && c.size() == 2 && c[0].is_number() && c[1].is_number());
        double lon = c[0], lat = c[1];
        EXPECT_TRUE(lon >= -180 && lon <= 180) << lon;
        EXPECT_TRUE(lat >= -90 && lat <= 90) << lat;
        // [longitude, latitude], the same as the properties
        EXPECT_EQ(lon, properties.at("longitude").get<double>());
        EXPECT_EQ(lat, properties.at("latitude").get<double>());
    }
    return features;
}

TEST_F(ReadingExport, GeoJsonHasOneFeaturePerReadingWithTheCsvsValues) {
    json features = validFeatureCollection(readingsAsGeoJson(readings));
    auto rows = parseCsv(readingsAsCsv(readings));
    // There is one feature per CSV row after the header, in the same order.
    ASSERT_EQ(features.size(), rows.size() - 1);
    for (std::size_t i = 0; i < features.size(); ++i) {
        SCOPED_TRACE("reading " + std::to_string(i));
        const json& properties = features[i].at("properties");
        for (std::size_t column = 0; column < 7; ++column) {
            const std::string& cell = rows[i + 1][column];
            const json& v = properties.at(kColumns[column]);
            // An empty CSV cell must be null in JSON. Numbers are compared exactly after stod, so
            // both exports must print the same digits.
            if (cell.empty())
                EXPECT_TRUE(v.is_null()) << kColumns[column];
            else if (column == 0)
                EXPECT_EQ(v.get<std::string>(), cell);
            else
                EXPECT_EQ(v.get<double>(), std::stod(cell)) << kColumns[column];
        }
    }
    // features[5] is Sydney, with longitude first and values matching the logged floats' short
    // text.
    const json& sydney = features[5];
    EXPECT_EQ(sydney.at("geometry").at("coordinates"), json::parse("[151.2093,-33.8688]"));
    EXPECT_TRUE(features[1].at("geometry").is_null()); // no position
}

TEST_F(ReadingExport, AnEmptyLogGivesTheHeaderAndAnEmptyCollection) {
    // Both an empty log and one holding only the leading entry give no readings, a CSV of just the
    // header line, and an empty feature collection.
    for (const Array& log : {Array{}, Array{history()[0]}}) {
        auto none = readingsForExport(log, model);
        EXPECT_TRUE(none.empty());
        EXPECT_EQ(readingsAsCsv(none),
                  "time,magnitude_uT,latitude,longitude,expected_uT,anomaly_uT,anomaly_percent\n");
        EXPECT_EQ(validFeatureCollection(readingsAsGeoJson(none)).size(), 0u);
    }
}

TEST_F(ReadingExport, ReadingsCarryTheModelsFieldAndTheAnomaly) {
    ASSERT_EQ(readings.size(), 11u);
    const ExportReading& greenwich = readings[0];
    ASSERT_TRUE(greenwich.expected && greenwich.anomaly);
    // The model's declination at Greenwich is about 1.28 degrees.
    EXPECT_NEAR(greenwich.expected->declination, 1.28, 0.01);
    // 89.1 − 49.134 ≈ 40 µT above, inside FarAbove's +20 to under +1000.
    EXPECT_EQ(greenwich.anomaly->band, AnomalyBand::FarAbove);
    EXPECT_EQ(anomalyHint(*greenwich.anomaly),
              "about 40 µT above Earth's field here: a magnet or steel is near");
    // The 2031 reading keeps its position even though the model gives no field for it.
    EXPECT_FALSE(readings[4].expected); // 2031: outside the model's span
    EXPECT_TRUE(readings[4].position);
    // The zeroed meter's -0.4 µT is more than 20 µT below the model's field at 40, -100, so its
    // band is FarBelow.
    EXPECT_EQ(readings[9].anomaly->band, AnomalyBand::FarBelow); // the zeroed meter
}

} // namespace
} // namespace quillet
