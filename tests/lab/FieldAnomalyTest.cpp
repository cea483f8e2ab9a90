/*
 * Tests compareWithEarthField, which sets a measured field magnitude against the expected Earth
 * field and gives the difference, the percentage and a band, and anomalyHint, which turns that
 * comparison into a sentence. The cases check the arithmetic, where each band starts and ends
 * against an expected 50 µT, how the hint rounds its figure, and which inputs are refused.
 */
#include "lab/FieldAnomaly.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillet {
namespace {

// The percent is the difference over the expected value: 40 / 49.134 × 100 ≈ 81.410. It goes
// negative below, so 25 against 50 gives -50.
TEST(FieldAnomaly, DifferenceAndPercentage) {
    auto a = compareWithEarthField(89.134, 49.134);
    ASSERT_TRUE(a);
    EXPECT_DOUBLE_EQ(a->difference, 40.0);
    EXPECT_NEAR(a->percent, 81.410, 0.001);
    EXPECT_DOUBLE_EQ(a->measured, 89.134);
    EXPECT_DOUBLE_EQ(a->expected, 49.134);

    auto below = compareWithEarthField(25, 50);
    ASSERT_TRUE(below);
    EXPECT_DOUBLE_EQ(below->difference, -25);
    EXPECT_DOUBLE_EQ(below->percent, -50);
}

TEST(FieldAnomaly, BandsAndHints) {
    // Against an expected 50 µT; each band's lower limit belongs to it.
    struct Case {
        double measured;
        AnomalyBand band;
        const char* hint;
    };
    // As offsets from 50, the bands are: Near, strictly within 5 either way (so 45.0 is Below);
    // Above, from +5 to under +20; FarAbove, from +20 to under +1000; Magnet, from +1000 up;
    // Below, from -5 to above -20; FarBelow, from -20 down. The hint rounds its figure, so 38.7 µT
    // shows as 40 and 212 as 210. From 1000 µT it switches to mT with two significant figures:
    // 1.234 becomes 1.2 and 9.98 becomes 10.
    const Case cases[] = {
        {50.0, AnomalyBand::Near, "within 5 µT of Earth's field here: nothing magnetic nearby"},
        {54.99, AnomalyBand::Near, "within 5 µT of Earth's field here: nothing magnetic nearby"},
        {45.01, AnomalyBand::Near, "within 5 µT of Earth's field here: nothing magnetic nearby"},
        {55.0, AnomalyBand::Above,
         "about 5 µT above Earth's field here: steel or electronics are close by"},
        {59.6, AnomalyBand::Above,
         "about 10 µT above Earth's field here: steel or electronics are close by"},
        {69.99, AnomalyBand::Above,
         "about 20 µT above Earth's field here: steel or electronics are close by"},
        {70.0, AnomalyBand::FarAbove,
         "about 20 µT above Earth's field here: a magnet or steel is near"},
        {88.7, AnomalyBand::FarAbove,
         "about 40 µT above Earth's field here: a magnet or steel is near"},
        {262.0, AnomalyBand::FarAbove,
         "about 210 µT above Earth's field here: a magnet or steel is near"},
        {1049.99, AnomalyBand::FarAbove,
         "about 1000 µT above Earth's field here: a magnet or steel is near"},
        {1050.0, AnomalyBand::Magnet,
         "about 1.0 mT above Earth's field here: a strong magnet is very close"},
        {1284.0, AnomalyBand::Magnet,
         "about 1.2 mT above Earth's field here: a strong magnet is very close"},
        {9990.0, AnomalyBand::Magnet,
         "about 9.9 mT above Earth's field here: a strong magnet is very close"},
        {10030.0, AnomalyBand::Magnet,
         "about 10 mT above Earth's field here: a strong magnet is very close"},
        {456050.0, AnomalyBand::Magnet,
         "about 460 mT above Earth's field here: a strong magnet is very close"},
        {45.0, AnomalyBand::Below,
         "about 5 µT below Earth's field here: steel nearby is bending the field away, or the "
         "sensor needs calibrating"},
        {30.01, AnomalyBand::Below,
         "about 20 µT below Earth's field here: steel nearby is bending the field away, or the "
         "sensor needs calibrating"},
        {30.0, AnomalyBand::FarBelow,
         "about 20 µT below Earth's field here: the sensor is shielded or needs calibrating"},
        {0.0, AnomalyBand::FarBelow,
         "about 50 µT below Earth's field here: the sensor is shielded or needs calibrating"},
    };
    // Each case is compared against 50 µT and must match both its band and its hint exactly.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.measured);
        auto a = compareWithEarthField(c.measured, 50.0);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->band, c.band);
        EXPECT_EQ(anomalyHint(*a), c.hint);
    }
}

// A non-finite measured or expected value, or an expected field of zero or below, which the
// percentage would have to divide by, gives no comparison at all.
TEST(FieldAnomaly, NeedsFiniteMagnitudesAndAnExpectedFieldAboveZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(compareWithEarthField(nan, 50));
    EXPECT_FALSE(compareWithEarthField(inf, 50));
    EXPECT_FALSE(compareWithEarthField(50, nan));
    EXPECT_FALSE(compareWithEarthField(50, 0));
    EXPECT_FALSE(compareWithEarthField(50, -49));
}

} // namespace
} // namespace quillet
