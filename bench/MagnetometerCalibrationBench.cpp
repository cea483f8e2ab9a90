// Hard- and soft-iron calibration of the magnetometer, on the seeded distortion the simulator
// carries: the device turned through every orientation by the scripted rotation in the
// simulator's field (49.6 µT) with its noise (0.15 µT a component).
// Goal: the ellipsoid fit of 2,000 readings takes under 50 ms, and after it the magnitude's
// spread over orientations falls from tens of µT to at most 1 % of the field.
// Peer: the per-axis minimum/maximum calibration (offset from the middle of each axis' range,
// a gain per axis from its half-range), which cannot undo cross-axis soft iron.
// Counters (µT): spread_before and spread_after are the largest less the smallest direction
// cell's mean magnitude (MagnitudeSpread) on a second, independent turn of the device;
// swing_before and swing_after_noise_free the largest less the smallest single magnitude, raw
// and corrected noise-free readings; residual the fit's RMS; field the corrected magnitude.
#include "platform/sensors/EllipsoidFit.h"
#include "platform/sensors/MagnitudeSpread.h"
#include "platform/sensors/RunningCalibrationEstimate.h"
#include "platform/sensors/SweepReadings.h"

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quillet;
using Eigen::Vector3d;

namespace {

const MagnetometerDistortion kDistortion = MagnetometerDistortion::seeded();

double swing(const std::vector<Vector3d>& readings, const MagnetometerCorrection& c) {
    double low = INFINITY, high = 0;
    for (const Vector3d& m : readings) {
        double magnitude = c.apply(m).norm();
        low = std::min(low, magnitude);
        high = std::max(high, magnitude);
    }
    return high - low;
}

void report(benchmark::State& state, const MagnetometerCorrection& correction) {
    auto check = testing::sweepReadings(kDistortion, 2000, testing::kSimulatorNoise, 2);
    auto noiseFree = testing::sweepReadings(kDistortion, 2000, 0);
    MagnitudeSpread before = MagnitudeSpread::measure(check);
    MagnitudeSpread after = MagnitudeSpread::measure(check, correction);
    state.counters["spread_before_uT"] = before.spread;
    state.counters["spread_after_uT"] = after.spread;
    state.counters["spread_after_pct"] = 100 * after.relative();
    state.counters["swing_before_uT"] = swing(check, {});
    state.counters["swing_after_noise_free_uT"] = swing(noiseFree, correction);
    state.counters["field_uT"] = after.field;
}

void BM_EllipsoidFit(benchmark::State& state) {
    auto readings = testing::sweepReadings(kDistortion, std::size_t(state.range(0)));
    EllipsoidFit fit;
    for (auto _ : state) {
        fit = fitEllipsoid(readings);
        benchmark::DoNotOptimize(fit.accepted());
    }
    if (!fit.accepted()) {
        state.SkipWithError(fit.reason.c_str());
        return;
    }
    report(state, *fit.correction);
    state.counters["residual_uT"] = fit.quality.residual;
}
BENCHMARK(BM_EllipsoidFit)->Arg(500)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The peer: an axis-aligned box around the readings taken for the ellipsoid.
MagnetometerCorrection minMaxCalibration(const std::vector<Vector3d>& readings) {
    Vector3d low = readings[0], high = readings[0];
    for (const Vector3d& m : readings) {
        low = low.cwiseMin(m);
        high = high.cwiseMax(m);
    }
    Vector3d halfRange = (high - low) / 2;
    double mean = std::cbrt(halfRange.prod());
    Eigen::Matrix3d gains = (mean * halfRange.cwiseInverse()).asDiagonal();
    return *MagnetometerCorrection::make((low + high) / 2, gains);
}

void BM_MinMaxCalibration(benchmark::State& state) {
    auto readings = testing::sweepReadings(kDistortion, std::size_t(state.range(0)));
    MagnetometerCorrection correction;
    for (auto _ : state) {
        correction = minMaxCalibration(readings);
        benchmark::DoNotOptimize(correction.offset());
    }
    report(state, correction);
}
BENCHMARK(BM_MinMaxCalibration)->Arg(2000)->Unit(benchmark::kMillisecond);

// The sensor service's cost per reading: correcting it and feeding the running estimate.
void BM_CorrectAndEstimate(benchmark::State& state) {
    auto readings = testing::sweepReadings(kDistortion, 2000);
    RunningCalibrationEstimate estimate;
    estimate.setCorrection(*fitEllipsoid(readings).correction);
    std::size_t i = 0;
    for (auto _ : state) {
        const Vector3d& m = readings[i++ % readings.size()];
        benchmark::DoNotOptimize(estimate.correction().apply(m));
        estimate.add(m);
    }
}
BENCHMARK(BM_CorrectAndEstimate);

// Asking the running estimate for its verdict (once a second, say) with every cell full.
void BM_RecalibrationCheck(benchmark::State& state) {
    auto readings = testing::sweepReadings(kDistortion, 2000);
    RunningCalibrationEstimate estimate;
    estimate.setCorrection(*fitEllipsoid(readings).correction);
    for (const Vector3d& m : readings)
        estimate.add(m);
    for (auto _ : state)
        benchmark::DoNotOptimize(estimate.recalibrationSuggested());
}
BENCHMARK(BM_RecalibrationCheck)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
