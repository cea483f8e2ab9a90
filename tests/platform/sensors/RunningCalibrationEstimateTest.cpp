#include "platform/sensors/RunningCalibrationEstimate.h"

#include "platform/sensors/EllipsoidFit.h"
#include "platform/sensors/SweepReadings.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using Eigen::Vector3d;
using testing::sweepReadings;

const double kField = testing::kEarthField.norm();

void feed(RunningCalibrationEstimate& estimate, const std::vector<Vector3d>& readings) {
    for (const Vector3d& m : readings)
        estimate.add(m);
}

MagnetometerCorrection calibrate(const MagnetometerDistortion& d) {
    return *fitEllipsoid(sweepReadings(d, 2000)).correction;
}

// The device in use: an uncalibrated sensor is caught, a calibrated one is left alone, and one
// whose distortion changed (a magnetised part, a new case) is caught again.
TEST(RunningCalibrationEstimateTest, SuggestsRecalibrationWhenTheSpreadGrows) {
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    MagnetometerDistortion later = d;
    later.hardIron += Vector3d(4, -3, 2);
    struct Case {
        const char* name;
        MagnetometerDistortion sensor;
        bool calibrated;
        bool suggested;
        double spreadLow, spreadHigh; // µT
        double coverage;              // at least
    } cases[] = {
        // Binned by the raw readings' directions: the offset turns some out of reach.
        {"uncalibrated", d, false, true, 20, 100, 0.9},
        {"calibrated", d, true, false, 0, 0.01 * kField, 1},
        {"the offset moved by 5 µT", later, true, true, 6, 12, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunningCalibrationEstimate estimate;
        if (c.calibrated) estimate.setCorrection(calibrate(d));
        feed(estimate, sweepReadings(c.sensor, 2000, testing::kSimulatorNoise, 5));
        ASSERT_TRUE(estimate.spread());
        EXPECT_GE(estimate.coverage(), c.coverage);
        EXPECT_GE(estimate.spread()->spread, c.spreadLow);
        EXPECT_LE(estimate.spread()->spread, c.spreadHigh);
        EXPECT_EQ(estimate.recalibrationSuggested(), c.suggested);
    }
}

// Until the device has turned through enough directions the estimate says nothing: a sensor
// held still cannot show how the magnitude varies with orientation.
TEST(RunningCalibrationEstimateTest, SaysNothingBeforeEnoughDirections) {
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    RunningCalibrationEstimate estimate;
    EXPECT_FALSE(estimate.spread());
    EXPECT_FALSE(estimate.recalibrationSuggested());
    feed(estimate, sweepReadings(d, 40, 0.15, 1, 2));
    EXPECT_LT(estimate.coverage(), 0.3);
    EXPECT_FALSE(estimate.spread());
    EXPECT_FALSE(estimate.recalibrationSuggested());
    feed(estimate, sweepReadings(d, 400, 0.15, 1, 20, 2));
    EXPECT_GE(estimate.coverage(), 0.3);
    EXPECT_TRUE(estimate.recalibrationSuggested());
}

// Memory stays bounded however long the device runs, and hours held still do not push out the
// directions seen before: each cell keeps its own latest readings.
TEST(RunningCalibrationEstimateTest, KeepsAFewLatestReadingsPerDirection) {
    RunningCalibrationEstimate::Options options;
    options.samplesPerCell = 4;
    RunningCalibrationEstimate estimate(options);
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    estimate.setCorrection(calibrate(d));
    feed(estimate, sweepReadings(d, 2000));
    std::size_t count = estimate.readingCount();
    EXPECT_LE(count, 4 * SphereGrid::kCellCount);
    EXPECT_GE(count, 4 * SphereGrid::kCellCount - 10); // a cell or two reached by fewer
    EXPECT_EQ(estimate.readings().size(), count);

    std::vector<Vector3d> still(100000, d.apply(testing::kEarthField));
    feed(estimate, still);
    EXPECT_EQ(estimate.readingCount(), count);
    EXPECT_EQ(estimate.coverage(), 1.0);
    auto kept = estimate.readings();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), still.front()), 4);
}

// A new correction judges the readings already kept: no need to turn the device again.
TEST(RunningCalibrationEstimateTest, ANewCorrectionRebinsTheReadings) {
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    RunningCalibrationEstimate estimate;
    feed(estimate, sweepReadings(d, 2000));
    ASSERT_TRUE(estimate.recalibrationSuggested());

    // The background refinement: fit again from the readings kept.
    EllipsoidFit fit = fitEllipsoid(estimate.readings());
    ASSERT_TRUE(fit.accepted()) << fit.reason;
    estimate.setCorrection(*fit.correction);
    EXPECT_EQ(estimate.correction(), *fit.correction);
    EXPECT_FALSE(estimate.recalibrationSuggested());
    // Eight noisy readings a cell and a fit from 800: a little above the 1 % a fit from a whole
    // sweep reaches, well below the 3 % that suggests recalibration.
    EXPECT_LE(estimate.spread()->relative(), 0.015);
    EXPECT_NEAR(estimate.spread()->field, fit.quality.fieldStrength, 0.2);

    estimate.reset();
    EXPECT_EQ(estimate.readingCount(), 0u);
    EXPECT_EQ(estimate.coverage(), 0.0);
    EXPECT_EQ(estimate.correction(), *fit.correction);
}

TEST(RunningCalibrationEstimateTest, IgnoresReadingsWithoutADirection) {
    RunningCalibrationEstimate estimate;
    estimate.add(Vector3d(NAN, 0, 0));
    estimate.add(Vector3d(0, INFINITY, 0));
    estimate.add(Vector3d::Zero());
    EXPECT_EQ(estimate.readingCount(), 0u);
    EXPECT_EQ(estimate.coverage(), 0.0);
}

} // namespace
} // namespace quillet
