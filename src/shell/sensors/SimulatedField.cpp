#include "shell/sensors/SimulatedField.h"

#include <algorithm>
#include <cmath>

namespace quillet {

namespace {
constexpr double kNorth = 19.4; // horizontal component, µT
constexpr double kDown = 45.6;  // vertical component, µT (pointing into the ground)
constexpr double kDegrees = M_PI / 180.0;
} // namespace

SimulatedField::SimulatedField(unsigned seed) : random_(seed) {}

void SimulatedField::setOrientation(double yaw, double pitch, double roll) {
    yaw_ = yaw;
    pitch_ = pitch;
    roll_ = roll;
}

double SimulatedField::magnetField(double distanceCm, double strength) {
    // A dipole on the device's x axis, its moment along x: the field on the axis is 2m/r³,
    // scaled so that 5 cm gives `strength`.
    return distanceCm > 0 ? strength * std::pow(5.0 / distanceCm, 3) : 0;
}

bool SimulatedField::setMagnet(double distanceCm, double strength) {
    double field = magnetField(distanceCm, strength);
    if (!(std::fabs(field) <= kMagnetometerRange)) return false;
    magnetDistance_ = distanceCm > 0 ? distanceCm : 0;
    magnetStrength_ = strength;
    return true;
}

std::optional<FieldSample> SimulatedField::sample(MonotonicTime time) {
    if (!start_) start_ = time;
    double t = (time - *start_).count();
    double yaw = yaw_, pitch = pitch_, roll = roll_;
    if (sway_) {
        yaw += 6.0 * std::sin(t * 0.45) + 2.0 * std::sin(t * 1.7);
        pitch += 3.0 * std::sin(t * 0.8 + 1.0);
        roll += 2.5 * std::sin(t * 1.1 + 2.0);
    }
    // World frame: x north, y east, z down. Rotate the field into the device frame with the
    // inverse of yaw (about z), pitch (about y) and roll (about x).
    double fx = kNorth, fy = 0, fz = kDown;
    double cy = std::cos(yaw * kDegrees), sy = std::sin(yaw * kDegrees);
    double x1 = cy * fx + sy * fy, y1 = -sy * fx + cy * fy, z1 = fz;
    double cp = std::cos(pitch * kDegrees), sp = std::sin(pitch * kDegrees);
    double x2 = cp * x1 - sp * z1, y2 = y1, z2 = sp * x1 + cp * z1;
    double cr = std::cos(roll * kDegrees), sr = std::sin(roll * kDegrees);
    double x3 = x2, y3 = cr * y2 + sr * z2, z3 = -sr * y2 + cr * z2;

    x3 += magnetField(magnetDistance_, magnetStrength_);

    auto saturate = [](double v) { return std::clamp(v, -kMagnetometerRange, kMagnetometerRange); };
    FieldSample s;
    s.x = saturate(x3 + noise_ * gauss_(random_));
    s.y = saturate(y3 + noise_ * gauss_(random_));
    s.z = saturate(z3 + noise_ * gauss_(random_));
    return s;
}

} // namespace quillet
