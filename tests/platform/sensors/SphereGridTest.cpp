/*
 * Checks how SphereGrid splits directions into cells and how SphereCoverage records the cells a
 * set of directions reaches. Random Gaussian directions check that cells have about equal area.
 * Each cell's centre, at any length, must map back to that cell. Vectors with no direction must
 * get no cell. Regions of known shape are cut from one even lattice of directions, and each region
 * is fed to a fresh SphereCoverage, so the fraction of cells reached depends only on which cells
 * that region touches.
 */
#include "platform/sensors/SphereGrid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace quillet {
namespace {

using Eigen::Vector3d;

// Directions spread evenly over the sphere (a fine Fibonacci lattice of its own).
std::vector<Vector3d> evenDirections(std::size_t count) {
    std::vector<Vector3d> directions;
    // π(3 − √5) is the golden angle, about 137.5°; turning each point by it keeps successive
    // points from lining up in longitude.
    const double golden = M_PI * (3 - std::sqrt(5.0));
    for (std::size_t i = 0; i < count; ++i) {
        // z falls in equal steps from just below 1 to just above −1 (count 4 gives 0.75, 0.25,
        // −0.25, −0.75), so each point owns an equal-area band; r is the radius of the circle at
        // that height.
        double z = 1 - (2.0 * i + 1) / count, r = std::sqrt(1 - z * z), a = golden * i * 1.0001;
        directions.emplace_back(r * std::cos(a), r * std::sin(a), z);
    }
    return directions;
}

TEST(SphereGridTest, CellsHaveNearlyEqualArea) {
    // A fixed seed makes the cell counts the same on every run.
    std::mt19937 random(7);
    std::normal_distribution<double> gauss;
    std::array<int, SphereGrid::kCellCount> hits{};
    const int samples = 400000;
    for (int i = 0; i < samples; ++i) {
        // Three independent Gaussians have a density that depends only on length, so their
        // direction is uniform over the sphere.
        Vector3d d(gauss(random), gauss(random), gauss(random)); // uniform over directions
        ++hits[*SphereGrid::cellOf(d)];
    }
    double expected = double(samples) / SphereGrid::kCellCount;
    for (std::size_t cell = 0; cell < SphereGrid::kCellCount; ++cell) {
        // Each cell may stray 15% from an equal share of the samples.
        EXPECT_NEAR(hits[cell], expected, 0.15 * expected) << "cell " << cell;
    }
}

TEST(SphereGridTest, CellOfADirection) {
    for (std::size_t cell = 0; cell < SphereGrid::kCellCount; ++cell) {
        EXPECT_NEAR(SphereGrid::centre(cell).norm(), 1, 1e-12);
        // The length of the vector does not matter.
        EXPECT_EQ(SphereGrid::cellOf(SphereGrid::centre(cell)), cell);
        // Scaling the centre to about the Earth field's length in µT must not change its cell.
        EXPECT_EQ(SphereGrid::cellOf(49.6 * SphereGrid::centre(cell)), cell);
    }
    // The zero vector, a NaN component and an infinite component all give no cell rather than a
    // wrong one.
    EXPECT_EQ(SphereGrid::cellOf(Vector3d::Zero()), std::nullopt);
    EXPECT_EQ(SphereGrid::cellOf(Vector3d(NAN, 1, 0)), std::nullopt);
    EXPECT_EQ(SphereGrid::cellOf(Vector3d(INFINITY, 0, 0)), std::nullopt);
}

TEST(SphereGridTest, CoverageOfPartsOfTheSphere) {
    struct Case {
        const char* name;
        bool (*inside)(const Vector3d&);
        double low, high;
    } cases[] = {
        {"everywhere", [](const Vector3d&) { return true; }, 1, 1},
        {"nowhere", [](const Vector3d&) { return false; }, 0, 0},
        // A cell counts as soon as part of it is reached: a half reaches a little more than half
        // of the cells, a thin band many more than its area.
        {"upper half", [](const Vector3d& d) { return d.z() > 0; }, 0.5, 0.62},
        {"one side", [](const Vector3d& d) { return d.x() > 0; }, 0.5, 0.64},
        {"one octant", [](const Vector3d& d) { return (d.array() > 0).all(); }, 0.125, 0.25},
        {"a band about the equator", [](const Vector3d& d) { return std::fabs(d.z()) < 0.1; }, 0.1,
         0.35},
        {"one direction", [](const Vector3d& d) { return d.z() > 0.9999; }, 0.01, 0.01},
    };
    auto directions = evenDirections(20000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SphereCoverage coverage;
        for (const Vector3d& d : directions) {
            // Only the directions inside the region are added, so the coverage reflects that
            // region alone.
            if (c.inside(d)) coverage.add(d);
        }
        EXPECT_GE(coverage.fraction(), c.low);
        EXPECT_LE(coverage.fraction(), c.high);
        // The kept count must agree with counting the cells that are set.
        EXPECT_EQ(coverage.cellCount(), coverage.cells().count());
    }
}

TEST(SphereGridTest, CoverageIgnoresDirectionlessVectors) {
    SphereCoverage coverage;
    // Neither the zero vector nor an all-NaN vector marks any cell.
    coverage.add(Vector3d::Zero());
    coverage.add(Vector3d(NAN, NAN, NAN));
    EXPECT_EQ(coverage.cellCount(), 0u);
    coverage.add(Vector3d(0, 0, 5));
    // The same direction at two lengths lands in one cell, and that cell is counted once.
    coverage.add(Vector3d(0, 0, 1));
    EXPECT_EQ(coverage.cellCount(), 1u);
    EXPECT_TRUE(coverage.contains(*SphereGrid::cellOf(Vector3d::UnitZ())));
}

} // namespace
} // namespace quillet
