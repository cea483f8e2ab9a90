#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/Value.h"

#include <memory>
#include <optional>
#include <string>

namespace GeographicLib {
class MagneticModel;
}

namespace quillet {

// A place on Earth: WGS84 latitude and longitude in degrees (north and east positive) and the
// height above the WGS84 ellipsoid in metres. A device that knows no height gives 0; a GPS
// height above sea level differs from the ellipsoid's by at most about 100 m, which changes the
// main field by about 2 nT.
struct GeoPosition {
    double latitude = 0;
    double longitude = 0;
    double altitude = 0;
};

// Whether a date lies within the span the model is published for. Outside it the field is
// still computed (the coefficients extrapolated in time) but should not be relied on.
enum class ModelValidity { Within, BeforeStart, AfterEnd };

// Earth's main field at one place and time, as the model gives it: the local frame's north
// (true north), east and down components and what follows from them. Field values in
// microtesla, angles in degrees.
struct EarthField {
    double north = 0;
    double east = 0;
    double down = 0;
    double horizontal = 0;  // sqrt(north² + east²)
    double total = 0;       // sqrt(north² + east² + down²)
    double declination = 0; // of magnetic north from true north, east positive
    double inclination = 0; // below the horizontal positive (the northern hemisphere's sign)
    ModelValidity validity = ModelValidity::Within;
};

// A spherical-harmonic model of Earth's main field (the World Magnetic Model), evaluated with
// GeographicLib's MagneticModel from the files the build writes (src/geomag/tools). Immutable
// once loaded: every member may be called from any thread.
class EarthFieldModel {
public:
    // The World Magnetic Model 2025 (valid 2025.0 to 2030.0), loaded from the build's model
    // folder on first use and kept for the life of the process. Throws std::runtime_error when
    // the build's model files are missing or damaged (a broken build, not a user's mistake).
    static const EarthFieldModel& wmm2025();
    // Where the build writes the model files.
    static std::string defaultDirectory();

    // Loads NAME.wmm and NAME.wmm.cof from `directory`; an error naming the model when they
    // cannot be read.
    static Expected<std::unique_ptr<const EarthFieldModel>> load(const std::string& directory,
                                                                 const std::string& name);

    ~EarthFieldModel();
    EarthFieldModel(const EarthFieldModel&) = delete;
    EarthFieldModel& operator=(const EarthFieldModel&) = delete;

    // The field at `position` at the instant `date`. nullopt when the latitude is outside
    // [-90, 90] or a number is not finite; any finite longitude is taken modulo 360.
    std::optional<EarthField> fieldAt(const GeoPosition& position, Date date) const;
    // The same at a decimal year (2026.5 is the middle of 2026, in UTC).
    std::optional<EarthField> fieldAtYear(const GeoPosition& position, double year) const;

    // The decimal year of an instant: the UTC year plus the fraction of that year gone
    // (a leap year's fraction counts 366 days).
    static double decimalYear(Date date);

    ModelValidity validity(double year) const;
    // The published span, as decimal years: [validFrom, validUntil).
    double validFrom() const;
    double validUntil() const;
    // The model's own name ("WMM-2025").
    const std::string& name() const { return name_; }

private:
    explicit EarthFieldModel(std::unique_ptr<GeographicLib::MagneticModel> model);

    std::unique_ptr<GeographicLib::MagneticModel> model_;
    std::string name_;
};

} // namespace quillet
