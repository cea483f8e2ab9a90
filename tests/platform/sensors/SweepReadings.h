#pragma once

#include "platform/sensors/MagnetometerDistortion.h"
#include "platform/sensors/ScriptedRotation.h"

#include <Eigen/Core>

#include <random>
#include <vector>

namespace quillet::testing {

// The simulator's Earth field (µT, world frame: x north, y east, z down), about 49.6 µT.
inline const Eigen::Vector3d kEarthField(19.4, 0, 45.6);
// The simulator's noise: standard deviation of each component, µT.
inline constexpr double kSimulatorNoise = 0.15;

// What a distorted sensor reads while the scripted rotation turns the device: `count` readings
// evenly spaced over `duration` seconds from `start`, each component with Gaussian noise.
inline std::vector<Eigen::Vector3d>
sweepReadings(const MagnetometerDistortion& distortion, std::size_t count,
              double noise = kSimulatorNoise, unsigned seed = 1,
              double duration = ScriptedRotation::kSweepDuration, double start = 0) {
    std::mt19937 random(seed);
    std::normal_distribution<double> gauss(0.0, noise > 0 ? noise : 1.0);
    std::vector<Eigen::Vector3d> readings;
    readings.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        double t = start + duration * double(i) / double(count);
        Eigen::Vector3d field = ScriptedRotation::orientationAt(std::chrono::duration<double>(t))
                                    .worldToDevice(kEarthField);
        Eigen::Vector3d m = distortion.apply(field);
        if (noise > 0) m += Eigen::Vector3d(gauss(random), gauss(random), gauss(random));
        readings.push_back(m);
    }
    return readings;
}

} // namespace quillet::testing
