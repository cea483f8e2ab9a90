#include "platform/sensors/ScriptedRotation.h"

#include <cmath>

namespace quillet {

namespace {
constexpr double kPitchAmplitude = 85; // degrees
constexpr double kRollAmplitude = 170;
constexpr double kYawAmplitude = 20;
} // namespace

DeviceOrientation ScriptedRotation::orientationAt(std::chrono::duration<double> elapsed) {
    double t = elapsed.count();
    double loop = 2 * M_PI * t / kLoopPeriod;
    // The drift of a full turn per sweep moves the figure across the sphere; a fixed figure
    // would trace one curve over and over.
    double drift = 360 * t / kSweepDuration;
    DeviceOrientation o;
    o.yaw = std::remainder(drift + kYawAmplitude * std::sin(loop), 360.0);
    o.pitch = kPitchAmplitude * std::sin(2 * loop);
    o.roll = std::remainder(drift + kRollAmplitude * std::sin(loop), 360.0);
    return o;
}

} // namespace quillet
