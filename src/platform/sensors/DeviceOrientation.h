#pragma once

#include <Eigen/Core>

namespace quillet {

// How the device is held, as the simulator panel sets it: yaw from magnetic north about the
// vertical, then pitch, then roll, in degrees (intrinsic z-y-x turns). The world frame has x
// north, y east and z down; the device frame is the magnetometer's.
struct DeviceOrientation {
    double yaw = 0, pitch = 0, roll = 0; // degrees

    // The rotation that takes device coordinates to world coordinates: Rz(yaw)·Ry(pitch)·Rx(roll).
    Eigen::Matrix3d deviceToWorld() const;
    // A world vector (the Earth's field) as the device's sensor sees it: deviceToWorld()ᵀ·world.
    Eigen::Vector3d worldToDevice(const Eigen::Vector3d& world) const;
};

} // namespace quillet
