#include "platform/sensors/MagnetometerDistortion.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

TEST(MagnetometerDistortionTest, ReadsSoftIronTimesFieldPlusHardIron) {
    MagnetometerDistortion d;
    d.hardIron = Vector3d(10, -20, 30);
    d.softIron << 1.1, 0.02, 0, 0.02, 0.9, -0.03, 0, -0.03, 1.0;
    Vector3d field(19.4, 0, 45.6);
    EXPECT_TRUE(d.apply(field).isApprox(d.softIron * field + d.hardIron));
    EXPECT_EQ(MagnetometerDistortion().apply(field), field);
}

// Every seed gives a distortion of a phone's size: the offsets tens of µT, the gains near 1 and
// small, symmetric cross-axis terms.
TEST(MagnetometerDistortionTest, SeededDistortionsHaveRealisticSizes) {
    for (std::uint32_t seed : {1u, 2u, 3u, 42u, 1000u, 4294967295u}) {
        SCOPED_TRACE(seed);
        MagnetometerDistortion d = MagnetometerDistortion::seeded(seed);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(std::fabs(d.hardIron[i]), 10);
            EXPECT_LE(std::fabs(d.hardIron[i]), 40);
            EXPECT_GE(d.softIron(i, i), 0.8);
            EXPECT_LE(d.softIron(i, i), 1.2);
            for (int j = 0; j < 3; ++j) {
                if (i != j) {
                    EXPECT_LE(std::fabs(d.softIron(i, j)), 0.05);
                }
            }
        }
        EXPECT_EQ(d.softIron, d.softIron.transpose());
    }
}

TEST(MagnetometerDistortionTest, SeededDistortionsRepeat) {
    MagnetometerDistortion a = MagnetometerDistortion::seeded(5);
    MagnetometerDistortion b = MagnetometerDistortion::seeded(5);
    EXPECT_EQ(a.hardIron, b.hardIron);
    EXPECT_EQ(a.softIron, b.softIron);
    MagnetometerDistortion c = MagnetometerDistortion::seeded(6);
    EXPECT_NE(a.hardIron, c.hardIron);
    EXPECT_NE(a.softIron, c.softIron);
    // The same numbers on every machine: mt19937 is fixed by the standard, and the default
    // distortion is the one the simulator and the benchmarks are measured with.
    MagnetometerDistortion d = MagnetometerDistortion::seeded();
    EXPECT_EQ(MagnetometerDistortion::kDefaultSeed, 1u);
    EXPECT_LE(
        (d.hardIron - Vector3d(22.510659953113645, -31.609734678640962, 10.0034314324148)).norm(),
        1e-12);
    EXPECT_LE((d.softIron.diagonal() -
               Vector3d(0.92093302709981795, 1.1996162061579525, 0.85870235702022912))
                  .norm(),
              1e-12);
    EXPECT_NEAR(d.softIron(0, 1), -0.026391102373600008, 1e-15);
}

} // namespace
} // namespace quillet
