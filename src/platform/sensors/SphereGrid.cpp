#include "platform/sensors/SphereGrid.h"

#include <cmath>

namespace quillet {

namespace {
using Centres = std::array<Eigen::Vector3d, SphereGrid::kCellCount>;

// The Fibonacci lattice: points at equal steps of z (so each holds an equal band of area),
// turned by the golden angle from one to the next.
Centres makeCentres() {
    Centres centres;
    const double goldenAngle = M_PI * (3 - std::sqrt(5.0));
    for (std::size_t i = 0; i < SphereGrid::kCellCount; ++i) {
        double z = 1 - (2.0 * i + 1) / SphereGrid::kCellCount;
        double r = std::sqrt(1 - z * z);
        double a = goldenAngle * i;
        centres[i] = Eigen::Vector3d(r * std::cos(a), r * std::sin(a), z);
    }
    return centres;
}

const Centres& centres() {
    static const Centres c = makeCentres();
    return c;
}
} // namespace

std::optional<std::size_t> SphereGrid::cellOf(const Eigen::Vector3d& direction) {
    double length = direction.norm();
    if (!(length > 0) || !std::isfinite(length)) return std::nullopt;
    // The nearest centre is the one with the largest dot product; the vector need not be unit.
    const Centres& c = centres();
    std::size_t best = 0;
    double bestDot = c[0].dot(direction);
    for (std::size_t i = 1; i < kCellCount; ++i) {
        double d = c[i].dot(direction);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return best;
}

const Eigen::Vector3d& SphereGrid::centre(std::size_t cell) {
    return centres().at(cell);
}

void SphereCoverage::add(const Eigen::Vector3d& direction) {
    if (auto cell = SphereGrid::cellOf(direction)) cells_.set(*cell);
}

} // namespace quillet
