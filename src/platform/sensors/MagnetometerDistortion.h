#pragma once

#include <Eigen/Core>

#include <cstdint>

namespace quillet {

// What a device's own iron does to its magnetometer: a reading m of a true field b is
//   m = softIron·b + hardIron
// The hard-iron offset (µT) is the field of the device's permanent magnets, turning with the
// device; the soft-iron matrix is the device's steel bending and stretching the outside field
// (with the sensor's own axis gains and cross-axis coupling). A value.
struct MagnetometerDistortion {
    Eigen::Vector3d hardIron = Eigen::Vector3d::Zero();
    Eigen::Matrix3d softIron = Eigen::Matrix3d::Identity();

    // What the distorted sensor reads for the true field `field` (µT, device frame).
    Eigen::Vector3d apply(const Eigen::Vector3d& field) const {
        return softIron * field + hardIron;
    }

    // A distortion of the size phones show, the same for the same seed on every machine:
    // each offset 10–40 µT either way, axis gains 0.8–1.2, cross-axis terms up to ±0.05.
    // The soft-iron matrix is symmetric, as the induced magnetisation of linear soft iron is
    // (its susceptibility tensor is symmetric), and because only its symmetric part changes
    // how the magnitude varies as the device turns: an antisymmetric part would be a fixed
    // small turn of the sensor's axes, which no calibration from magnitudes can see. With a
    // symmetric matrix a calibration can recover the distortion exactly, so tests can check it.
    static MagnetometerDistortion seeded(std::uint32_t seed = kDefaultSeed);
    static constexpr std::uint32_t kDefaultSeed = 1;
};

} // namespace quillet
