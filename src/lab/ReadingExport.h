#pragma once

#include "geomag/EarthFieldModel.h"
#include "lab/FieldAnomaly.h"
#include "lab/LocalDateTime.h"
#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <vector>

namespace quillet {

// One reading of the log as the exports write it. Every reading of the log gives one, whatever
// it lacks; what cannot be read is left out (nullopt) rather than guessed:
// - time: "Date" and "Time" read as the device's local time (the process's time zone, as when
//   the reading was recorded), see LocalDateTime::parse; nullopt when they are missing or not
//   "yyyy-MM-dd" and "HH:mm:ss".
// - magnitude: the "Magnitude" text as a decimal number in µT ("48.3", "-0.4"); a number value
//   is taken too. nullopt for anything else ("", "abc", "nan"). It is what the meter showed,
//   so a reading taken with the meter zeroed against the ambient field (calibration on) is not
//   comparable with Earth's field.
// - position: "Lat" and "Lon" as numbers within ±90 and ±180. The meter records 0, 0 when it
//   has no location, so 0, 0 counts as no position, as do missing or non-numeric values.
//   Latitude and longitude are 32-bit floats in the log and are written as such (51.476852,
//   not 51.47685241699219). The log keeps no height: the model is evaluated at height 0.
// - expected: the model's field at the position and instant, only when both are known and the
//   instant is within the model's span (EarthFieldModel::validity).
// - anomaly: the magnitude against expected, when both are known.
struct ExportReading {
    std::optional<LocalDateTime> time;
    std::optional<double> magnitude;
    std::optional<GeoPosition> position;
    std::optional<EarthField> expected;
    std::optional<FieldAnomaly> anomaly;
};

// The readings of a history array as the history file holds it: element 0 is the leading
// entry, which the log never lists, and is skipped, as is any element that is not a
// dictionary. The order is the log's (oldest first).
std::vector<ExportReading> readingsForExport(const Array& history, const EarthFieldModel& model);

// CSV, one header row and one row per reading, lines ending in "\n":
//   time,magnitude_uT,latitude,longitude,expected_uT,anomaly_uT,anomaly_percent
//   2026-12-15T14:03:07+01:00,52.4,51.476852,-0.0005,49.134,3.266,6.65
// Unknown values are empty cells. Expected field and anomaly in µT to 0.001 (1 nT), the
// percentage to 0.01. Only numbers and times are written, so no cell needs quoting.
std::string readingsAsCsv(const std::vector<ExportReading>& readings);

// GeoJSON (RFC 7946): a FeatureCollection with one Feature per reading, in order, each a Point
// at [longitude, latitude] with the CSV's columns as properties (unknown values null). A
// reading without a position has a null geometry, as RFC 7946 allows for unlocated features.
// One feature per line.
std::string readingsAsGeoJson(const std::vector<ExportReading>& readings);

} // namespace quillet
