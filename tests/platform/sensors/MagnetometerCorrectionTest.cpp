/*
 * Tests a magnetometer correction that subtracts an offset and then multiplies by a matrix. `make`
 * builds the correction and refuses unusable parts. `toValue` and `fromValue` convert it to and
 * from a dictionary that is written as a property list. `fitted` supplies a real correction by
 * running `fitEllipsoid` on a full sweep of the seeded distortion. The refusal tests start from
 * that fitted correction's stored value and change one key at a time. Each change must fail with
 * the sensor-calibration error domain, the expected code, and a message containing the expected
 * text.
 */
#include "platform/sensors/MagnetometerCorrection.h"

#include "platform/foundation/PropertyList.h"
#include "platform/sensors/EllipsoidFit.h"
#include "platform/sensors/SweepReadings.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

// The correction is dereferenced unchecked; this relies on a 2000-reading sweep of the seeded
// distortion being accepted by the fit.
MagnetometerCorrection fitted() {
    auto readings = testing::sweepReadings(MagnetometerDistortion::seeded(), 2000);
    return *fitEllipsoid(readings).correction;
}

TEST(MagnetometerCorrectionTest, AppliesOffsetThenMatrix) {
    Matrix3d m;
    m << 1.1, 0.05, 0, 0.05, 0.9, 0, 0, 0, 1;
    // With offset {10, -20, 5}, the reading {15, -10, 5} becomes {5, 10, 0}, which is then
    // multiplied by `m`.
    auto c = MagnetometerCorrection::make({10, -20, 5}, m);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->apply({15, -10, 5}).isApprox(m * Vector3d(5, 10, 0)));
    EXPECT_FALSE(c->isIdentity());

    // A default-constructed correction is the identity and returns the reading unchanged.
    MagnetometerCorrection none;
    EXPECT_TRUE(none.isIdentity());
    EXPECT_EQ(none.apply({19.4, 0, 45.6}), Vector3d(19.4, 0, 45.6));
}

// A fitted correction written as a property list file and read back is the same correction,
// to the last bit, and corrects readings the same way.
TEST(MagnetometerCorrectionTest, RoundTripsThroughAPropertyListFile) {
    testing::TempDirectory home;
    // The same file path is written again on each pass, for a fitted correction and for the
    // default one.
    for (const MagnetometerCorrection& c : {fitted(), MagnetometerCorrection()}) {
        std::string path = home.file("correction.plist");
        ASSERT_TRUE(PropertyList::writeFile(path, c.toValue()));
        Expected<Value> stored = PropertyList::readFile(path);
        ASSERT_TRUE(stored);
        auto back = MagnetometerCorrection::fromValue(*stored);
        ASSERT_TRUE(back) << back.error().message();
        // Equality here is exact, so every double must survive the file unchanged.
        EXPECT_EQ(*back, c);
        EXPECT_EQ(back->apply({1, 2, 3}), c.apply({1, 2, 3}));
    }
}

TEST(MagnetometerCorrectionTest, StoredFormNamesItsParts) {
    MagnetometerCorrection c = fitted();
    Value v = c.toValue();
    ASSERT_TRUE(v.isDictionary());
    // The matrix is stored as an array of rows, so `matrix()(2, 0)` is row 2, element 0. Coverage
    // 1.0 and 2000 samples come from the full sweep in `fitted`.
    EXPECT_EQ(v.find("offset")->asArray().at(1).asDouble(), c.offset()[1]);
    EXPECT_EQ(v.find("matrix")->asArray().at(2).asArray().at(0).asDouble(), c.matrix()(2, 0));
    EXPECT_EQ(v.find("fieldStrength")->asDouble(), c.quality().fieldStrength);
    EXPECT_EQ(v.find("residual")->asDouble(), c.quality().residual);
    EXPECT_EQ(v.find("coverage")->asDouble(), 1.0);
    EXPECT_EQ(v.find("sampleCount")->asUInt64(), 2000u);
}

// A stored correction that was damaged or written by something else is refused, never applied:
// each case changes one field of a good one.
TEST(MagnetometerCorrectionTest, RefusesBadStoredValues) {
    // Each case changes or removes one key of this value, so any failure is due to that one
    // change.
    const Value good = fitted().toValue();
    auto with = [&](const char* key, Value v) {
        Value changed = good;
        changed.asDictionary().set(key, std::move(v));
        return changed;
    };
    auto without = [&](const char* key) {
        Value changed = good;
        changed.asDictionary().erase(key);
        return changed;
    };
    // Builds three rows from nine values in row-major order. It reads exactly nine values, so each
    // call must pass nine.
    auto matrix = [](std::initializer_list<double> values) {
        Array rows;
        auto it = values.begin();
        for (int i = 0; i < 3; ++i, it += 3)
            rows.push_back(Array{it[0], it[1], it[2]});
        return Value(rows);
    };
    // `malformed` covers a wrong shape or type. `unusable` covers the right shape holding values
    // out of range, non-finite, singular, or not symmetric.
    constexpr auto malformed = SensorCalibrationErrorMalformed;
    constexpr auto unusable = SensorCalibrationErrorUnusable;
    struct Case {
        const char* name;
        Value stored;
        std::int64_t code;
        const char* message;
    } cases[] = {
        {"not a dictionary", Value(Array{}), malformed, "not a dictionary"},
        {"no offset", without("offset"), malformed, "\"offset\" is not an array of 3 numbers"},
        {"short offset", with("offset", Array{1.0, 2.0}), malformed, "\"offset\" is not an array"},
        {"text in the offset", with("offset", Array{1.0, "2", 3.0}), malformed,
         "\"offset\" is not an array"},
        {"no matrix", without("matrix"), malformed, "\"matrix\" is not 3 rows of 3 numbers"},
        {"flat matrix", with("matrix", Array{1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0}),
         malformed, "\"matrix\" is not 3 rows"},
        {"short row",
         with("matrix", Array{Array{1.0, 0.0, 0.0}, Array{0.0, 1.0}, Array{0.0, 0.0, 1.0}}),
         malformed, "\"matrix\" is not 3 rows"},
        {"no field strength", without("fieldStrength"), malformed,
         "\"fieldStrength\" is missing or not a number"},
        {"residual as text", with("residual", "0.1"), malformed, "\"residual\" is missing"},
        {"no sample count", without("sampleCount"), malformed, "\"sampleCount\" is missing"},
        {"offset not a number", with("offset", Array{1.0, NAN, 3.0}), unusable,
         "the offset is not finite"},
        {"offset beyond 10 T", with("offset", Array{1.0, 2e7, 3.0}), unusable,
         "the offset is not finite or beyond ±10 T"},
        {"infinite matrix", with("matrix", matrix({1, 0, 0, 0, INFINITY, 0, 0, 0, 1})), unusable,
         "the matrix is not finite"},
        {"singular matrix", with("matrix", matrix({1, 0, 0, 0, 0, 0, 0, 0, 1})), unusable,
         "the matrix is singular or out of range"},
        {"nearly singular", with("matrix", matrix({1, 0, 0, 0, 1e-9, 0, 0, 0, 1})), unusable,
         "the matrix is singular"},
        {"an axis turned over", with("matrix", matrix({1, 0, 0, 0, -1, 0, 0, 0, 1})), unusable,
         "the matrix is singular"},
        {"absurd gain", with("matrix", matrix({1, 0, 0, 0, 50, 0, 0, 0, 1})), unusable,
         "the matrix is singular or out of range"},
        {"not symmetric", with("matrix", matrix({1, 0.2, 0, 0, 1, 0, 0, 0, 1})), unusable,
         "the matrix is not symmetric"},
        {"coverage above 1", with("coverage", 1.5), unusable, "coverage is not between 0 and 1"},
        {"negative residual", with("residual", -0.1), unusable, "residual is not a finite"},
        {"infinite field", with("fieldStrength", INFINITY), unusable, "field strength is not"},
        {"negative sample count", with("sampleCount", -3), unusable, "the sample count is out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = MagnetometerCorrection::fromValue(c.stored);
        ASSERT_FALSE(read);
        const Error& error = read.error();
        EXPECT_EQ(error.domain, kSensorCalibrationErrorDomain);
        EXPECT_EQ(error.code, c.code);
        // The expected text only needs to appear somewhere in the message, so a case can give just
        // the start of it.
        EXPECT_NE(error.message().find(c.message), std::string::npos) << error.message();
    }
    // The unchanged value still reads back, which confirms that each case's single change caused
    // its refusal.
    EXPECT_TRUE(MagnetometerCorrection::fromValue(good));
}

TEST(MagnetometerCorrectionTest, MakeRefusesUnusableParts) {
    // An all-zero matrix is singular, so `make` refuses it with the `Unusable` code.
    auto singular = MagnetometerCorrection::make({0, 0, 0}, Matrix3d::Zero(), {});
    ASSERT_FALSE(singular);
    EXPECT_EQ(singular.error().code, SensorCalibrationErrorUnusable);
    EXPECT_FALSE(MagnetometerCorrection::make({NAN, 0, 0}, Matrix3d::Identity()));
    CalibrationQuality quality;
    // Quality figures are checked too: a NaN coverage alone is enough to refuse.
    quality.coverage = NAN;
    EXPECT_FALSE(MagnetometerCorrection::make({0, 0, 0}, Matrix3d::Identity(), quality));
    // Rounding leaves a fitted matrix a hair from symmetric; the correction holds it exactly
    // symmetric, so that it is stored and read back unchanged.
    Matrix3d m = Matrix3d::Identity();
    m(0, 1) = 0.01;
    // The two off-diagonal entries differ by 1e-15. The check below requires `matrix()` to equal
    // its transpose exactly.
    m(1, 0) = 0.01 + 1e-15;
    auto c = MagnetometerCorrection::make({0, 0, 0}, m);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->matrix(), c->matrix().transpose());
}

} // namespace
} // namespace quillet
