#pragma once

#include "platform/sensors/MagnetometerCorrection.h"
#include "platform/sensors/MagnitudeSpread.h"
#include "platform/sensors/SphereGrid.h"

#include <Eigen/Core>

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

namespace quillet {

// A running check of a magnetometer's calibration, fed every reading as the device is used.
// Readings are binned by their corrected direction (SphereGrid cells), keeping the latest
// few of each cell, so memory stays bounded (samplesPerCell × SphereGrid::kCellCount readings)
// and a device held still for an hour does not crowd out the directions it saw before. From
// them it tells how much the corrected magnitude varies over orientations and whether a new
// calibration should be suggested; the readings it keeps are spread over the sphere, ready for a
// refit in the background. Not thread-safe: fed and asked on one thread (the sensor service's).
class RunningCalibrationEstimate {
public:
    struct Options {
        std::size_t samplesPerCell = 8;
        // A recalibration is suggested when the spread passes this fraction of the field...
        double suggestionSpread = 0.03;
        // ...as measured over at least this fraction of the sphere's directions.
        double minimumCoverage = 0.3;
    };

    RunningCalibrationEstimate() : RunningCalibrationEstimate(Options{}) {}
    explicit RunningCalibrationEstimate(Options options);

    // The correction readings are judged by; the readings kept are binned again by it.
    void setCorrection(const MagnetometerCorrection& correction);
    const MagnetometerCorrection& correction() const { return correction_; }

    // Adds a raw (uncorrected) reading, µT. Non-finite and zero readings are ignored.
    void add(const Eigen::Vector3d& reading);
    // Forgets every reading (after the device moved to another field, or a new calibration).
    void reset();

    std::size_t readingCount() const { return readingCount_; }
    // Fraction of the sphere's directions the kept readings reach, from 0 to 1.
    double coverage() const { return coverage_.fraction(); }
    // The corrected magnitude's spread over orientations; nullopt until the readings cover
    // minimumCoverage of the sphere.
    std::optional<MagnitudeSpread> spread() const;
    // Whether the spread has grown past suggestionSpread of the field: the calibration no
    // longer holds and the user should be asked to calibrate again.
    bool recalibrationSuggested() const;
    // The kept raw readings, for fitting a new correction.
    std::vector<Eigen::Vector3d> readings() const;

private:
    struct Cell {
        std::vector<Eigen::Vector3d> readings; // at most samplesPerCell, oldest overwritten
        std::size_t next = 0;
    };

    Options options_;
    MagnetometerCorrection correction_;
    std::array<Cell, SphereGrid::kCellCount> cells_;
    SphereCoverage coverage_;
    std::size_t readingCount_ = 0;
};

} // namespace quillet
