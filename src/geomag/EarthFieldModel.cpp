/*
 * Evaluates a GeographicLib magnetic model for a place and time and converts its answer to this
 * program's units. load builds the library model from a directory and a name, and turns the
 * library's exceptions into an Error. wmm2025 loads the build's model once for the whole process.
 * fieldAt turns an instant into a decimal year and hands it to fieldAtYear. fieldAtYear checks the
 * inputs, evaluates the model, converts nanotesla to microtesla and up to down, and tags the
 * result with its validity against the model's own time span.
 */
#include "geomag/EarthFieldModel.h"

#include <GeographicLib/MagneticModel.hpp>

#include <cmath>
#include <ctime>
#include <stdexcept>

namespace quillet {

namespace {
constexpr double kNanoteslaPerMicrotesla = 1000.0;

bool finite(double v) {
    return std::isfinite(v);
}
} // namespace

// name_ is read from model_ after the move; this works because model_ is declared before name_,
// and members are initialised in declaration order.
EarthFieldModel::EarthFieldModel(std::unique_ptr<GeographicLib::MagneticModel> model)
    : model_(std::move(model)), name_(model_->Description()) {}

EarthFieldModel::~EarthFieldModel() = default;

std::string EarthFieldModel::defaultDirectory() {
    return QUILLET_GEOMAG_DIR;
}

const EarthFieldModel& EarthFieldModel::wmm2025() {
    // A function-local static is initialised once, even when several threads call at the same
    // time; if the lambda throws, the next call tries the load again.
    static const EarthFieldModel* model = [] {
        auto loaded = load(defaultDirectory(), "wmm2025");
        if (!loaded) throw std::runtime_error(loaded.error().message());
        return loaded->release(); // kept for the life of the process
    }();
    return *model;
}

Expected<std::unique_ptr<const EarthFieldModel>> EarthFieldModel::load(const std::string& directory,
                                                                       const std::string& name) {
    // GeographicLib reports a model it cannot read by throwing; here that becomes the answer.
    try {
        auto model = std::make_unique<GeographicLib::MagneticModel>(name, directory);
        return std::unique_ptr<const EarthFieldModel>(new EarthFieldModel(std::move(model)));
    } catch (const std::exception& e) {
        return Error::make("QuilletGeomagDomain", 1,
                           "Could not load the magnetic model \"" + name + "\" from \"" +
                               directory + "\": " + e.what());
    }
}

std::optional<EarthField> EarthFieldModel::fieldAt(const GeoPosition& position, Date date) const {
    // This is checked here because converting a NaN or an infinite value to time_t in decimalYear
    // is undefined.
    if (!finite(date.secondsSince1970)) return std::nullopt;
    return fieldAtYear(position, decimalYear(date));
}

std::optional<EarthField> EarthFieldModel::fieldAtYear(const GeoPosition& position,
                                                       double year) const {
    if (!finite(position.latitude) || !finite(position.longitude) || !finite(position.altitude) ||
        !finite(year) || std::fabs(position.latitude) > 90)
        return std::nullopt;
    // The model gives east, north and up in nanotesla; std::remainder brings the longitude into
    // [-180, 180], so 370 becomes 10 and 190 becomes -170.
    double east = 0, north = 0, up = 0;
    (*model_)(year, position.latitude, std::remainder(position.longitude, 360.0), position.altitude,
              east, north, up);
    double horizontal = 0, total = 0, declination = 0, inclination = 0;
    GeographicLib::MagneticModel::FieldComponents(east, north, up, horizontal, total, declination,
                                                  inclination);
    EarthField field;
    field.north = north / kNanoteslaPerMicrotesla;
    field.east = east / kNanoteslaPerMicrotesla;
    // Up is negated to give the down component: an up of -40000 nT becomes a down of 40
    // microtesla.
    field.down = -up / kNanoteslaPerMicrotesla;
    field.horizontal = horizontal / kNanoteslaPerMicrotesla;
    field.total = total / kNanoteslaPerMicrotesla;
    field.declination = declination;
    field.inclination = inclination;
    field.validity = validity(year);
    return field;
}

double EarthFieldModel::decimalYear(Date date) {
    double seconds = date.secondsSince1970;
    // floor rather than truncation keeps a negative fractional instant in the earlier second, and
    // so in the right year.
    std::time_t whole = static_cast<std::time_t>(std::floor(seconds));
    std::tm utc{};
    gmtime_r(&whole, &utc);
    std::tm start{};
    start.tm_year = utc.tm_year;
    // tm_mon and the clock fields stay zero, so start is 00:00 UTC on 1 January and next is the
    // same moment a year later.
    start.tm_mday = 1;
    std::tm next = start;
    next.tm_year += 1;
    double yearStart = static_cast<double>(timegm(&start));
    double yearEnd = static_cast<double>(timegm(&next));
    // tm_year counts from 1900; for 00:00 UTC on 1 July 2025, 181 of 365 days have gone, which
    // gives 2025.4959.
    return 1900.0 + utc.tm_year + (seconds - yearStart) / (yearEnd - yearStart);
}

ModelValidity EarthFieldModel::validity(double year) const {
    if (year < validFrom()) return ModelValidity::BeforeStart;
    // The span is half-open: a year equal to validUntil is AfterEnd.
    if (year >= validUntil()) return ModelValidity::AfterEnd;
    return ModelValidity::Within;
}

double EarthFieldModel::validFrom() const {
    return model_->MinTime();
}
double EarthFieldModel::validUntil() const {
    return model_->MaxTime();
}

} // namespace quillet
