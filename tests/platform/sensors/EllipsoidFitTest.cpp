#include "platform/sensors/EllipsoidFit.h"

#include "platform/sensors/DeviceOrientation.h"
#include "platform/sensors/MagnetometerDistortion.h"
#include "platform/sensors/MagnitudeSpread.h"
#include "platform/sensors/SweepReadings.h"

#include <Eigen/Eigenvalues>
#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using testing::kEarthField;
using testing::sweepReadings;

MagnetometerDistortion distortion(Vector3d hardIron, Matrix3d softIron) {
    MagnetometerDistortion d;
    d.hardIron = hardIron;
    d.softIron = softIron;
    return d;
}

Matrix3d diagonal(double x, double y, double z) {
    return Vector3d(x, y, z).asDiagonal();
}

// The symmetric correction that undoes a soft-iron matrix S as far as magnitudes can tell:
// (S·Sᵀ)^-½. For a symmetric S it is S⁻¹.
Matrix3d idealCorrection(const Matrix3d& softIron) {
    Eigen::SelfAdjointEigenSolver<Matrix3d> solver(softIron * softIron.transpose());
    return solver.operatorInverseSqrt();
}

const double kField = kEarthField.norm();

struct Distortions {
    const char* name;
    MagnetometerDistortion distortion;
};

std::vector<Distortions> distortions() {
    Matrix3d crossAxis;
    crossAxis << 1.1, 0.1, -0.05, 0.1, 0.9, 0.08, -0.05, 0.08, 1.05;
    return {
        {"none", {}},
        {"hard iron only", distortion({30, -20, 15}, Matrix3d::Identity())},
        {"axis gains", distortion({-12, 25, 40}, diagonal(0.8, 1.2, 1.0))},
        {"cross-axis", distortion({-45, 12, 38}, crossAxis)},
        {"offset beyond the field", distortion({200, -150, 300}, diagonal(1.15, 0.85, 0.95))},
        {"seeded 1", MagnetometerDistortion::seeded(1)},
        {"seeded 2", MagnetometerDistortion::seeded(2)},
        {"seeded 3", MagnetometerDistortion::seeded(3)},
    };
}

// Each distortion, with a noise-free and a noisy sensor, with the field's magnitude given and
// not: the fit finds the offset and the matrix that undo it.
TEST(EllipsoidFitTest, RecoversKnownDistortions) {
    struct Noise {
        double level;
        double offsetTolerance; // µT
        double matrixTolerance; // largest element's error
    } noises[] = {{0, 1e-6, 1e-8}, {testing::kSimulatorNoise, 0.1, 3e-3}};
    for (const auto& [name, d] : distortions()) {
        for (const Noise& noise : noises) {
            for (bool fieldKnown : {true, false}) {
                SCOPED_TRACE(::testing::Message() << name << ", noise " << noise.level
                                                  << (fieldKnown ? ", field given" : ""));
                auto readings = sweepReadings(d, 2000, noise.level);
                EllipsoidFitOptions options;
                if (fieldKnown) options.fieldStrength = kField;
                EllipsoidFit fit = fitEllipsoid(readings, options);
                ASSERT_TRUE(fit.accepted()) << fit.reason;
                EXPECT_EQ(fit.refusal, FitRefusal::None);
                EXPECT_TRUE(fit.reason.empty());

                // Without the field the sphere keeps the ellipsoid's volume: the matrix is the
                // ideal one scaled to a determinant of 1, and the field is scaled likewise.
                double scale = fieldKnown ? 1 : std::cbrt(d.softIron.determinant());
                Matrix3d expected = scale * idealCorrection(d.softIron);
                const MagnetometerCorrection& c = *fit.correction;
                EXPECT_LE((c.offset() - d.hardIron).cwiseAbs().maxCoeff(), noise.offsetTolerance)
                    << c.offset().transpose();
                EXPECT_LE((c.matrix() - expected).cwiseAbs().maxCoeff(), noise.matrixTolerance)
                    << c.matrix();
                EXPECT_NEAR(fit.quality.fieldStrength, scale * kField,
                            fieldKnown ? 0 : 40 * noise.matrixTolerance);
                EXPECT_EQ(c.quality(), fit.quality);
                EXPECT_EQ(fit.quality.sampleCount, 2000u);
                EXPECT_EQ(fit.quality.coverage, 1.0);
                // The residual is the noise (the noise-free fit leaves only rounding).
                EXPECT_NEAR(fit.quality.residual, noise.level, 0.03);
            }
        }
    }
}

// A soft-iron matrix with a turn in it (not symmetric): magnitudes cannot see the turn, so the
// fit gives the symmetric part's correction and every corrected reading has the field's
// magnitude, the direction turned by the same fixed angle.
TEST(EllipsoidFitTest, NonSymmetricSoftIronCorrectsTheMagnitude) {
    Matrix3d turn = Eigen::AngleAxisd(0.15, Vector3d(1, 2, 3).normalized()).toRotationMatrix();
    MagnetometerDistortion d = distortion({25, -35, 18}, turn * diagonal(0.9, 1.1, 1.05));
    auto readings = sweepReadings(d, 2000, 0);
    EllipsoidFitOptions options;
    options.fieldStrength = kField;
    EllipsoidFit fit = fitEllipsoid(readings, options);
    ASSERT_TRUE(fit.accepted()) << fit.reason;
    EXPECT_LE((fit.correction->offset() - d.hardIron).norm(), 1e-6);
    EXPECT_LE((fit.correction->matrix() - idealCorrection(d.softIron)).norm(), 1e-8);
    Matrix3d residualTurn = fit.correction->matrix() * d.softIron;
    EXPECT_LE((residualTurn.transpose() * residualTurn - Matrix3d::Identity()).norm(), 1e-8);
    for (const Vector3d& m : readings)
        EXPECT_NEAR(fit.correction->apply(m).norm(), kField, 1e-6);
}

// The goal: on the seeded distortion, the scripted rotation in the simulator's field and noise,
// the magnitude's spread over orientations falls from tens of µT to at most 1 % of the field.
TEST(EllipsoidFitTest, SeededDistortionSpreadFallsBelowOnePercent) {
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    EllipsoidFit fit = fitEllipsoid(sweepReadings(d, 2000));
    ASSERT_TRUE(fit.accepted()) << fit.reason;

    // Judged on a second turn of the device, with noise of its own.
    auto check = sweepReadings(d, 2000, testing::kSimulatorNoise, 2);
    MagnitudeSpread before = MagnitudeSpread::measure(check);
    MagnitudeSpread after = MagnitudeSpread::measure(check, *fit.correction);
    EXPECT_GT(before.spread, 20);
    EXPECT_EQ(after.cells, SphereGrid::kCellCount);
    EXPECT_LE(after.spread, 0.01 * kField) << "before " << before.spread;
    EXPECT_NEAR(after.field, fit.quality.fieldStrength, 0.1);

    // And on the noise-free readings, every one of them, not only the cells' means.
    double low = INFINITY, high = 0;
    for (const Vector3d& m : sweepReadings(d, 2000, 0)) {
        double magnitude = fit.correction->apply(m).norm();
        low = std::min(low, magnitude);
        high = std::max(high, magnitude);
    }
    EXPECT_LE(high - low, 0.01 * kField);
}

// How far the device was turned decides whether the fit is taken: the coverage grows as the
// scripted rotation goes on, and a fit from half the sphere is already accurate.
TEST(EllipsoidFitTest, PartialSweeps) {
    struct Case {
        double seconds;
        double minimumCoverage, maximumCoverage;
        bool accepted;
    } cases[] = {
        {3, 0.2, 0.45, false},  {6, 0.35, 0.6, false}, {12, 0.55, 0.75, true},
        {24, 0.85, 0.97, true}, {48, 1.0, 1.0, true},
    };
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        auto readings =
            sweepReadings(d, std::size_t(c.seconds * 20), testing::kSimulatorNoise, 1, c.seconds);
        EllipsoidFit fit = fitEllipsoid(readings);
        EXPECT_GE(fit.quality.coverage, c.minimumCoverage);
        EXPECT_LE(fit.quality.coverage, c.maximumCoverage);
        EXPECT_EQ(fit.coverage.fraction(), fit.quality.coverage);
        EXPECT_EQ(fit.accepted(), c.accepted) << fit.reason;
        if (fit.accepted()) {
            auto check = sweepReadings(d, 2000, 0);
            EXPECT_LE(MagnitudeSpread::measure(check, *fit.correction).relative(), 0.01);
        } else {
            EXPECT_EQ(fit.refusal, FitRefusal::PoorCoverage);
        }
    }
}

std::vector<Vector3d> turnedFlat(const MagnetometerDistortion& d, std::size_t count) {
    std::vector<Vector3d> readings;
    for (std::size_t i = 0; i < count; ++i) {
        DeviceOrientation o{360.0 * double(i) / double(count), 0, 0};
        readings.push_back(d.apply(o.worldToDevice(kEarthField)));
    }
    return readings;
}

// Points on a hyperboloid of one sheet, x² + y² − z² = r², around the sensor's z axis.
std::vector<Vector3d> hyperboloid(std::size_t count) {
    std::vector<Vector3d> readings;
    for (std::size_t i = 0; i < count; ++i) {
        double u = 2 * M_PI * double(i % 40) / 40, v = -1 + 2 * double(i / 40) / (count / 40.0);
        readings.push_back(
            30 * Vector3d(std::cosh(v) * std::cos(u), std::cosh(v) * std::sin(u), std::sinh(v)));
    }
    return readings;
}

TEST(EllipsoidFitTest, AFieldStrengthMustBePositive) {
    auto readings = sweepReadings(MagnetometerDistortion::seeded(), 200);
    for (double field : {0.0, -49.0, double(NAN), double(INFINITY)}) {
        EllipsoidFitOptions options;
        options.fieldStrength = field;
        EXPECT_THROW(fitEllipsoid(readings, options), InternalInconsistencyException) << field;
    }
}

TEST(EllipsoidFitTest, RefusesPoorInputsWithTheirReasons) {
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    auto full = sweepReadings(d, 2000);
    auto withNaN = full;
    withNaN[700].y() = NAN;
    auto withInfinity = full;
    withInfinity[3].z() = INFINITY;
    std::vector<Vector3d> still(500, d.apply(kEarthField));
    // Held still, the noise points every way around the readings' middle.
    auto stillNoisy = still;
    std::mt19937 random(3);
    std::normal_distribution<double> gauss(0.0, testing::kSimulatorNoise);
    for (Vector3d& m : stillNoisy)
        m += Vector3d(gauss(random), gauss(random), gauss(random));
    EllipsoidFitOptions anyCoverage;
    anyCoverage.minimumCoverage = 0;
    EllipsoidFitOptions fieldGiven;
    fieldGiven.fieldStrength = kField;

    struct Case {
        const char* name;
        std::vector<Vector3d> readings;
        EllipsoidFitOptions options;
        FitRefusal refusal;
        const char* reasonStart;
    } cases[] = {
        {"no readings", {}, {}, FitRefusal::TooFewSamples, "Too few readings: 0 of at least 50."},
        {"a few readings",
         sweepReadings(d, 49),
         {},
         FitRefusal::TooFewSamples,
         "Too few readings: 49 of at least 50."},
        {"not a number", withNaN, {}, FitRefusal::NonFiniteSample, "A reading is not a finite"},
        {"infinite", withInfinity, {}, FitRefusal::NonFiniteSample, "A reading is not a finite"},
        {"held still",
         still,
         {},
         FitRefusal::PoorCoverage,
         "Poor coverage: the device was turned through 0% of the directions; turn it through at "
         "least 50%."},
        {"held still, noisy",
         stillNoisy,
         {},
         FitRefusal::PoorCoverage,
         "Poor coverage: the device was turned through 0% of"},
        {"turned flat on a table",
         turnedFlat(d, 500),
         {},
         FitRefusal::PoorCoverage,
         "Poor coverage"},
        {"the first loop only",
         sweepReadings(d, 120, 0.15, 1, 6),
         {},
         FitRefusal::PoorCoverage,
         "Poor coverage"},
        {"flat, noise-free, coverage not asked", turnedFlat(d, 500), anyCoverage,
         FitRefusal::Degenerate, "The readings do not determine an ellipsoid"},
        {"held still, coverage not asked", still, anyCoverage, FitRefusal::Degenerate,
         "The readings do not determine an ellipsoid"},
        {"a hyperboloid",
         hyperboloid(800),
         {},
         FitRefusal::NotEllipsoid,
         "The readings do not lie on an ellipsoid"},
        {"stretched three to one",
         sweepReadings(distortion({10, 20, 30}, diagonal(0.5, 1.5, 1)), 2000),
         {},
         FitRefusal::ImplausibleShape,
         "The fitted ellipsoid is 3.00 times longer than wide"},
        {"a noisy sensor",
         sweepReadings(d, 2000, 2.0),
         {},
         FitRefusal::ResidualTooLarge,
         "The corrected readings still vary by 2."},
        {"a weak field",
         sweepReadings(distortion({5, 5, 5}, diagonal(0.2, 0.2, 0.2)), 2000, 0),
         {},
         FitRefusal::FieldTooWeak,
         "The field is too weak to calibrate in: 9.9 µT"},
        {"a field given below the least", full,
         [] {
             EllipsoidFitOptions o;
             o.fieldStrength = 10;
             return o;
         }(),
         FitRefusal::FieldTooWeak, "The field is too weak to calibrate in: 10.0 µT"},
        {"enough, as a control", full, fieldGiven, FitRefusal::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EllipsoidFit fit = fitEllipsoid(c.readings, c.options);
        EXPECT_EQ(fit.refusal, c.refusal);
        EXPECT_EQ(fit.accepted(), c.refusal == FitRefusal::None);
        EXPECT_EQ(fit.reason.rfind(c.reasonStart, 0), 0u) << fit.reason;
        EXPECT_EQ(fit.quality.sampleCount, c.readings.size());
    }
}

} // namespace
} // namespace quillet
