#include "shell/sensors/SimulatedField.h"

#include "platform/sensors/ScriptedRotation.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

// The scripted rotation drives the simulator through setOrientation: the simulated field and
// the orientation's own turn of the Earth's field must agree on every angle.
TEST(SimulatedFieldOrientationTest, AgreesWithTheScriptedRotationsAngles) {
    SimulatedField field;
    field.setSway(false);
    field.setNoise(0);
    const Eigen::Vector3d earth(19.4, 0, 45.6);
    for (double t = 0; t < ScriptedRotation::kSweepDuration; t += 0.7) {
        DeviceOrientation o = ScriptedRotation::orientationAt(std::chrono::duration<double>(t));
        field.setOrientation(o.yaw, o.pitch, o.roll);
        std::optional<FieldSample> s = field.sample(MonotonicTime(Duration(t)));
        ASSERT_TRUE(s);
        Eigen::Vector3d expected = o.worldToDevice(earth);
        EXPECT_NEAR(s->x, expected.x(), 1e-9) << t;
        EXPECT_NEAR(s->y, expected.y(), 1e-9) << t;
        EXPECT_NEAR(s->z, expected.z(), 1e-9) << t;
    }
}

} // namespace
} // namespace quillet
