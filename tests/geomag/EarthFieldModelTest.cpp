/*
 * Checks the geomagnetic field model against reference rows read from a CSV file and against a
 * fixed location. It also covers the model's span of validity, decimal-year conversion, refusal of
 * non-finite or off-Earth input, longitude wrapping, the poles, and loading from a directory.
 * Every field query goes through model(), which returns EarthFieldModel::wmm2025(). fieldAt takes
 * a Date and fieldAtYear a decimal year; each result tests true or false and carries components in
 * microtesla, angles in degrees and a validity flag.
 */
#include "geomag/EarthFieldModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace quillet {
namespace {

// One row of the published test values: date (decimal year), height (km), latitude, longitude,
// then north, east, down, horizontal and total intensity (nT), inclination and declination (°).
struct PublishedValue {
    // The row's line in the file, shown in the trace so that a failing row can be found.
    int line;
    double year, heightKm, latitude, longitude;
    double north, east, down, horizontal, total, inclination, declination;
};

// The WMM2025 test values that ship with the npm package the coefficients come from.
std::vector<PublishedValue> publishedWmm2025Values() {
    // QUILLET_SOURCE_DIR comes from the build. A missing file yields no rows, which the size
    // assertion in the first test reports.
    std::ifstream in(std::string(QUILLET_SOURCE_DIR) +
                     "/node_modules/geomagnetism/test/values.csv");
    std::vector<PublishedValue> rows;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (number == 1 || line.empty()) continue; // column names
        std::istringstream fields(line);
        std::vector<double> v;
        std::string field;
        while (std::getline(fields, field, ','))
            v.push_back(std::stod(field));
        if (v.size() < 11 || v[0] < 2025.0) continue; // earlier models' rows
        rows.push_back({number, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10]});
    }
    return rows;
}

const EarthFieldModel& model() {
    return EarthFieldModel::wmm2025();
}

TEST(EarthFieldModel, MatchesThePublishedTestValuesWithinOneNanoteslaAndAHundredthOfADegree) {
    auto rows = publishedWmm2025Values();
    // 2025.0 to 2029.5 in half years, ten places each.
    ASSERT_EQ(rows.size(), 100u) << "node_modules/geomagnetism/test/values.csv (npm ci)";
    EXPECT_EQ(rows.front().year, 2025.0);
    EXPECT_EQ(rows.back().year, 2029.5);
    // The CSV gives nanotesla and the model answers in microtesla, so expected values are scaled
    // by 1e-3 and the tolerance is 1 nT.
    constexpr double nT = 1e-3; // µT
    for (const auto& row : rows) {
        SCOPED_TRACE("values.csv line " + std::to_string(row.line));
        auto field =
            model().fieldAtYear({row.latitude, row.longitude, row.heightKm * 1000.0}, row.year);
        ASSERT_TRUE(field);
        EXPECT_NEAR(field->north, row.north * nT, 1 * nT);
        EXPECT_NEAR(field->east, row.east * nT, 1 * nT);
        EXPECT_NEAR(field->down, row.down * nT, 1 * nT);
        EXPECT_NEAR(field->horizontal, row.horizontal * nT, 1 * nT);
        EXPECT_NEAR(field->total, row.total * nT, 1 * nT);
        EXPECT_NEAR(field->inclination, row.inclination, 0.01);
        EXPECT_NEAR(field->declination, row.declination, 0.01);
        EXPECT_EQ(field->validity, ModelValidity::Within);
    }
}

TEST(EarthFieldModel, GreenwichInDecember2026) {
    // The device's default position, the Royal Observatory; 15 December 2026, 12:00 UTC.
    auto field = model().fieldAt({51.476852, -0.000500, 0}, Date{1797336000.0});
    ASSERT_TRUE(field);
    EXPECT_NEAR(field->total, 49.13, 0.01);
    EXPECT_NEAR(field->declination, 1.28, 0.01); // east
    EXPECT_NEAR(field->inclination, 66.53, 0.01);
    EXPECT_NEAR(field->horizontal, 19.57, 0.01);
    // Positive north and down components mean the horizontal field points north and the field dips
    // into the ground here.
    EXPECT_GT(field->north, 0);
    EXPECT_GT(field->down, 0);
    EXPECT_EQ(field->validity, ModelValidity::Within);
    EXPECT_EQ(model().name(), "WMM-2025");
}

TEST(EarthFieldModel, SaysWhetherADateIsWithinTheModelsSpan) {
    struct Case {
        const char* what;
        double secondsSince1970;
        ModelValidity expected;
    };
    const Case cases[] = {
        {"2024-12-31T23:59:59Z", 1735689599.0, ModelValidity::BeforeStart},
        {"2025-01-01T00:00:00Z", 1735689600.0, ModelValidity::Within},
        {"2029-12-31T23:59:59Z", 1893455999.0, ModelValidity::Within},
        {"2030-01-01T00:00:00Z", 1893456000.0, ModelValidity::AfterEnd},
        {"2040-06-01T00:00:00Z", 2222121600.0, ModelValidity::AfterEnd},
        {"1999-01-01T00:00:00Z", 915148800.0, ModelValidity::BeforeStart},
    };
    // Both bounds are decimal years. A time one second before the start, or exactly at the end,
    // falls outside, so the span includes its start but not its end.
    EXPECT_EQ(model().validFrom(), 2025.0);
    EXPECT_EQ(model().validUntil(), 2030.0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto field = model().fieldAt({51.5, 0, 0}, Date{c.secondsSince1970});
        ASSERT_TRUE(field); // still computed, but flagged
        EXPECT_EQ(field->validity, c.expected);
        // Outside the span the field is still computed and stays plausible, above 40 µT at this
        // latitude.
        EXPECT_GT(field->total, 40);
    }
}

TEST(EarthFieldModel, DecimalYearCountsEachYearsOwnLength) {
    struct Case {
        const char* what;
        double secondsSince1970;
        double year;
    };
    // A year's fraction is the seconds elapsed divided by that year's own length. Half of a
    // 366-day year still gives .5, and noon on the last day of a 365-day year gives 364.5/365.
    const Case cases[] = {
        {"2025-01-01T00:00:00Z", 1735689600.0, 2025.0},
        {"2025-07-02T12:00:00Z (half of 365 days)", 1751457600.0, 2025.5},
        {"2028-07-02T00:00:00Z (half of leap 2028's 366 days)", 1846108800.0, 2028.5},
        {"2029-12-31T12:00:00Z", 1893412800.0, 2029.0 + 364.5 / 365.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(EarthFieldModel::decimalYear(Date{c.secondsSince1970}), c.year, 1e-9);
    }
}

TEST(EarthFieldModel, RefusesPositionsAndDatesThatAreNotNumbersOnEarth) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // A latitude beyond ±90 or any NaN or infinite component must make fieldAtYear return an empty
    // result.
    const GeoPosition bad[] = {
        {90.0001, 0, 0}, {-91, 0, 0}, {nan, 0, 0}, {0, nan, 0}, {0, inf, 0}, {0, 0, nan},
    };
    for (const auto& p : bad) {
        SCOPED_TRACE(std::to_string(p.latitude) + "," + std::to_string(p.longitude) + "," +
                     std::to_string(p.altitude));
        EXPECT_FALSE(model().fieldAtYear(p, 2026.0));
    }
    EXPECT_FALSE(model().fieldAtYear({0, 0, 0}, nan));
    EXPECT_FALSE(model().fieldAt({0, 0, 0}, Date{inf}));
}

TEST(EarthFieldModel, TakesLongitudesModulo360AndAnswersAtThePoles) {
    auto west = model().fieldAtYear({40, -100, 0}, 2026.0);
    // 260 and -460 differ from -100 by +360 and -360, so all three name one meridian and must
    // agree to 1e-9.
    auto wrapped = model().fieldAtYear({40, 260, 0}, 2026.0);
    auto twice = model().fieldAtYear({40, -460, 0}, 2026.0);
    ASSERT_TRUE(west && wrapped && twice);
    EXPECT_NEAR(wrapped->total, west->total, 1e-9);
    EXPECT_NEAR(twice->declination, west->declination, 1e-9);
    // Longitude is degenerate at a pole, yet declination must stay finite and the field must be
    // steep, with |inclination| above 70°, and above 50 µT.
    for (double latitude : {90.0, -90.0}) {
        auto pole = model().fieldAtYear({latitude, 0, 0}, 2026.0);
        ASSERT_TRUE(pole);
        EXPECT_TRUE(std::isfinite(pole->declination));
        EXPECT_GT(std::fabs(pole->inclination), 70);
        EXPECT_GT(pole->total, 50);
    }
}

TEST(EarthFieldModel, ReportsMissingModelFilesAsAnError) {
    // The error message must name the model so that a missing file can be identified; the default
    // directory must hold the real files and give a non-null model.
    auto missing = EarthFieldModel::load("/nonexistent-folder", "wmm2025");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("wmm2025"), std::string::npos)
        << missing.error().message();
    auto found = EarthFieldModel::load(EarthFieldModel::defaultDirectory(), "wmm2025");
    ASSERT_TRUE(found);
    EXPECT_NE(*found, nullptr);
}

} // namespace
} // namespace quillet
