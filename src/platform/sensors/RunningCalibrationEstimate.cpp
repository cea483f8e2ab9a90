/*
 * Keeps raw readings in a small ring buffer for each cell, chosen by the reading's corrected
 * direction, and marks each cell reached in the coverage set. spread() and readings() flatten the
 * buffers for MagnitudeSpread or a refit, and a new correction rebins everything through add().
 */
#include "platform/sensors/RunningCalibrationEstimate.h"

#include <algorithm>

namespace quillet {

RunningCalibrationEstimate::RunningCalibrationEstimate(Options options)
    : options_(std::move(options)) {
    // A capacity of zero would make the modulo that advances the overwrite index divide by zero.
    options_.samplesPerCell = std::max<std::size_t>(options_.samplesPerCell, 1);
}

void RunningCalibrationEstimate::setCorrection(const MagnetometerCorrection& correction) {
    // Copied out before reset() clears the cells, because the cell of each reading depends on the
    // correction being replaced.
    std::vector<Eigen::Vector3d> kept = readings();
    correction_ = correction;
    reset();
    for (const Eigen::Vector3d& reading : kept)
        add(reading);
}

void RunningCalibrationEstimate::add(const Eigen::Vector3d& reading) {
    if (!reading.allFinite()) return;
    std::optional<std::size_t> index = SphereGrid::cellOf(correction_.apply(reading));
    if (!index) return;
    Cell& cell = cells_[*index];
    if (cell.readings.size() < options_.samplesPerCell) {
        cell.readings.push_back(reading);
        ++readingCount_;
    } else {
        // A full cell overwrites its oldest reading, so readingCount_ counts only kept readings
        // and stops growing once a cell is full.
        cell.readings[cell.next] = reading;
        cell.next = (cell.next + 1) % options_.samplesPerCell;
    }
    coverage_.mark(*index);
}

void RunningCalibrationEstimate::reset() {
    for (Cell& cell : cells_)
        cell = Cell();
    coverage_ = SphereCoverage();
    readingCount_ = 0;
}

std::optional<MagnitudeSpread> RunningCalibrationEstimate::spread() const {
    if (coverage() < options_.minimumCoverage) return std::nullopt;
    return MagnitudeSpread::measure(readings(), correction_);
}

bool RunningCalibrationEstimate::recalibrationSuggested() const {
    std::optional<MagnitudeSpread> s = spread();
    return s && s->relative() > options_.suggestionSpread;
}

std::vector<Eigen::Vector3d> RunningCalibrationEstimate::readings() const {
    std::vector<Eigen::Vector3d> all;
    // readingCount_ equals the number of readings kept across all cells, so one allocation holds
    // them.
    all.reserve(readingCount_);
    for (const Cell& cell : cells_)
        all.insert(all.end(), cell.readings.begin(), cell.readings.end());
    return all;
}

} // namespace quillet
