/*
 * Builds the rotation matrix for a yaw–pitch–roll orientation given in degrees, and uses its
 * transpose, which is the inverse of a rotation, to express world vectors in device coordinates.
 */
#include "platform/sensors/DeviceOrientation.h"

#include <Eigen/Geometry>

#include <cmath>

namespace quillet {

Eigen::Matrix3d DeviceOrientation::deviceToWorld() const {
    constexpr double kRadians = M_PI / 180.0;
    using Eigen::AngleAxisd;
    using Eigen::Vector3d;
    return (AngleAxisd(yaw * kRadians, Vector3d::UnitZ()) *
            AngleAxisd(pitch * kRadians, Vector3d::UnitY()) *
            AngleAxisd(roll * kRadians, Vector3d::UnitX()))
        .toRotationMatrix();
}

Eigen::Vector3d DeviceOrientation::worldToDevice(const Eigen::Vector3d& world) const {
    return deviceToWorld().transpose() * world;
}

} // namespace quillet
