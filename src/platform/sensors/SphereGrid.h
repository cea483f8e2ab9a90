#pragma once

#include <Eigen/Core>

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>

namespace quillet {

// The sphere of directions cut into kCellCount cells of nearly equal area: each cell holds the
// directions closest to one point of a Fibonacci lattice (areas within a few per cent of
// 4π/kCellCount, about 20° across). Used to measure how much of the sphere a calibration sweep
// has covered and to bin samples by direction. Immutable; safe from any thread.
class SphereGrid {
public:
    static constexpr std::size_t kCellCount = 100;

    // The cell of a direction (any length); nullopt for a zero or non-finite vector.
    static std::optional<std::size_t> cellOf(const Eigen::Vector3d& direction);
    // The unit vector at the middle of a cell.
    static const Eigen::Vector3d& centre(std::size_t cell);
};

// Which cells of the sphere's grid a set of directions has reached. A value; not thread-safe.
class SphereCoverage {
public:
    // Marks the cell of `direction`; a zero or non-finite vector marks nothing.
    void add(const Eigen::Vector3d& direction);
    void mark(std::size_t cell) { cells_.set(cell); }
    bool contains(std::size_t cell) const { return cells_.test(cell); }
    std::size_t cellCount() const { return cells_.count(); }
    // The fraction of the sphere's cells reached, from 0 to 1.
    double fraction() const { return double(cells_.count()) / SphereGrid::kCellCount; }
    const std::bitset<SphereGrid::kCellCount>& cells() const { return cells_; }

private:
    std::bitset<SphereGrid::kCellCount> cells_;
};

} // namespace quillet
