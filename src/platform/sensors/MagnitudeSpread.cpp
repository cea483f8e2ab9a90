/*
 * Corrects each reading and adds its magnitude to the sum and count of its SphereGrid cell, then
 * takes the mean of each reached cell; the spread is the range of those means and the field is
 * their median.
 */
#include "platform/sensors/MagnitudeSpread.h"

#include "platform/sensors/SphereGrid.h"

#include <algorithm>
#include <array>
#include <vector>

namespace quillet {

MagnitudeSpread MagnitudeSpread::measure(std::span<const Eigen::Vector3d> readings,
                                         const MagnetometerCorrection& correction) {
    std::array<double, SphereGrid::kCellCount> sum{};
    std::array<std::size_t, SphereGrid::kCellCount> count{};
    for (const Eigen::Vector3d& reading : readings) {
        Eigen::Vector3d corrected = correction.apply(reading);
        if (auto cell = SphereGrid::cellOf(corrected)) {
            sum[*cell] += corrected.norm();
            ++count[*cell];
        }
    }
    std::vector<double> means;
    for (std::size_t i = 0; i < SphereGrid::kCellCount; ++i) {
        if (count[i]) means.push_back(sum[i] / count[i]);
    }
    MagnitudeSpread result;
    result.cells = means.size();
    // No reading reached a cell, as with empty input or corrected vectors that are all zero or
    // non-finite, so every field stays 0.
    if (means.empty()) return result;
    std::sort(means.begin(), means.end());
    // For an even count this takes the upper middle value: with four means it is the third
    // smallest.
    result.field = means[means.size() / 2];
    result.spread = means.back() - means.front();
    return result;
}

} // namespace quillet
