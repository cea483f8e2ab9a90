#include "platform/sensors/ScriptedRotation.h"

#include "platform/sensors/SphereGrid.h"
#include "platform/sensors/SweepReadings.h"

#include <Eigen/Geometry>
#include <gtest/gtest.h>

#include <cmath>

namespace quillet {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;
using std::chrono::duration;

DeviceOrientation at(double seconds) {
    return ScriptedRotation::orientationAt(duration<double>(seconds));
}

// The angle between two orientations, degrees.
double angleBetween(const DeviceOrientation& a, const DeviceOrientation& b) {
    Eigen::AngleAxisd turn(a.deviceToWorld().transpose() * b.deviceToWorld());
    return turn.angle() * 180 / M_PI;
}

TEST(DeviceOrientationTest, TurnsInYawPitchRollOrder) {
    struct Case {
        DeviceOrientation orientation;
        Vector3d world, device;
    } cases[] = {
        {{0, 0, 0}, {19.4, 0, 45.6}, {19.4, 0, 45.6}},
        // Facing east, north is on the device's left (−y).
        {{90, 0, 0}, {1, 0, 0}, {0, -1, 0}},
        // Nose up 90°, the downward field runs along the device's x axis.
        {{0, 90, 0}, {0, 0, 1}, {-1, 0, 0}},
        // Rolled right 90°, down is the device's +y.
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}},
        // Yaw first, then pitch about the turned y axis.
        {{90, 90, 0}, {0, 1, 0}, {0, 0, 1}},
        {{90, 90, 0}, {1, 0, 0}, {0, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.orientation.yaw << "/" << c.orientation.pitch << "/"
                                          << c.orientation.roll);
        Matrix3d r = c.orientation.deviceToWorld();
        EXPECT_TRUE((r.transpose() * r).isIdentity(1e-12));
        EXPECT_NEAR(r.determinant(), 1, 1e-12);
        EXPECT_LE((c.orientation.worldToDevice(c.world) - c.device).norm(), 1e-12);
        EXPECT_LE((r * c.device - c.world).norm(), 1e-12);
    }
}

TEST(ScriptedRotationTest, OneSweepReachesEveryDirection) {
    struct Case {
        double seconds;
        double low, high;
    } cases[] = {{6, 0.35, 0.6}, {24, 0.85, 0.97}, {ScriptedRotation::kSweepDuration, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        SphereCoverage coverage;
        for (double t = 0; t < c.seconds; t += 0.05) // the sensor's 20 readings a second
            coverage.add(at(t).worldToDevice(testing::kEarthField));
        EXPECT_GE(coverage.fraction(), c.low);
        EXPECT_LE(coverage.fraction(), c.high);
    }
}

// A hand's motion: no jumps between readings (yaw and roll wrap at ±180°, the orientation
// does not), and the script repeats after each sweep.
TEST(ScriptedRotationTest, TurnsSmoothlyAndRepeats) {
    double fastest = 0;
    for (double t = -10; t < 2 * ScriptedRotation::kSweepDuration; t += 0.05) {
        fastest = std::max(fastest, angleBetween(at(t), at(t + 0.05)));
        EXPECT_LE(std::fabs(at(t).yaw), 180);
        EXPECT_LE(std::fabs(at(t).pitch), 85);
        EXPECT_LE(std::fabs(at(t).roll), 180);
    }
    EXPECT_LE(fastest, 15); // at most 300° a second
    EXPECT_GT(fastest, 3);
    for (double t : {0.0, 1.3, 17.0, 40.2}) {
        EXPECT_LE(angleBetween(at(t), at(t + ScriptedRotation::kSweepDuration)), 1e-6) << t;
    }
}

} // namespace
} // namespace quillet
