/*
 * Tests RunningSummary, which keeps the count, minimum, maximum, mean and sample standard
 * deviation of values added one at a time. It also tests FieldStatistics, which feeds a field's
 * magnitude and each component into such summaries and tracks rate, span, peak and ignored
 * samples. Results are checked against hand-worked numbers, including a large value whose spread a
 * naive sum of squares would lose. Other cases cover the empty state, non-finite input and reset.
 */
#include "lab/FieldStatistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillet {
namespace {

// Builds a MonotonicTime from a plain count of seconds.
MonotonicTime at(double seconds) {
    return MonotonicTime(Duration(seconds));
}

// Gives count times from start, spaced by step. Multiplying i by step, rather than adding step
// again and again, keeps rounding from building up.
std::vector<double> every(double step, int count, double start) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i)
        times.push_back(start + i * step);
    return times;
}

TEST(RunningSummary, KnownNumbers) {
    struct Case {
        const char* what;
        std::vector<double> values;
        double minimum, maximum, mean, standardDeviation;
    };
    // The standard deviation is the sample one, over n − 1: the textbook eight give sqrt(32/7),
    // not sqrt(32/8). A single value gives 0 rather than nothing.
    const Case cases[] = {
        {"one value has no spread", {48.3}, 48.3, 48.3, 48.3, 0},
        {"the textbook eight (sample sd sqrt(32/7))",
         {2, 4, 4, 4, 5, 5, 7, 9},
         2,
         9,
         5,
         std::sqrt(32.0 / 7.0)},
        {"negative values", {-3, -1, 1, 3}, -3, 3, 0, std::sqrt(20.0 / 3.0)},
        {"all equal", {50, 50, 50}, 50, 50, 50, 0},
        // A naive sum of squares loses everything here: the squares are near 1e18, where a
        // double's step is 128.
        {"a small spread on a large value",
         {1e9 + 4, 1e9 + 7, 1e9 + 13, 1e9 + 16},
         1e9 + 4,
         1e9 + 16,
         1e9 + 10,
         std::sqrt(30.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RunningSummary summary;
        for (double v : c.values)
            summary.add(v);
        EXPECT_EQ(summary.count(), c.values.size());
        EXPECT_DOUBLE_EQ(*summary.minimum(), c.minimum);
        EXPECT_DOUBLE_EQ(*summary.maximum(), c.maximum);
        EXPECT_DOUBLE_EQ(*summary.mean(), c.mean);
        EXPECT_NEAR(*summary.standardDeviation(), c.standardDeviation, 1e-9);
    }
}

// Before any value, every statistic is absent rather than zero.
TEST(RunningSummary, HasNothingToSayBeforeTheFirstValue) {
    RunningSummary summary;
    EXPECT_EQ(summary.count(), 0u);
    EXPECT_FALSE(summary.minimum());
    EXPECT_FALSE(summary.maximum());
    EXPECT_FALSE(summary.mean());
    EXPECT_FALSE(summary.standardDeviation());
}

TEST(FieldStatistics, SummarisesTheMagnitudeAndEachComponent) {
    FieldStatistics stats;
    // The magnitudes are 5, 13 and 10.
    stats.add(3, 4, 0, at(100.0));   // magnitude 5
    stats.add(0, 0, -13, at(100.5)); // 13
    stats.add(6, 8, 0, at(101.0));   // 10
    EXPECT_EQ(stats.count(), 3u);
    EXPECT_DOUBLE_EQ(*stats.magnitude().minimum(), 5);
    EXPECT_DOUBLE_EQ(*stats.magnitude().maximum(), 13);
    EXPECT_DOUBLE_EQ(*stats.magnitude().mean(), 28.0 / 3);
    // Deviations -13/3, 11/3 and 2/3: their squares sum to 294/9; over 2, 147/9.
    EXPECT_NEAR(*stats.magnitude().standardDeviation(), std::sqrt(147.0 / 9.0), 1e-12);
    EXPECT_DOUBLE_EQ(*stats.x().mean(), 3);
    EXPECT_DOUBLE_EQ(*stats.y().maximum(), 8);
    EXPECT_DOUBLE_EQ(*stats.z().minimum(), -13);
    // The components are summarised apart from the magnitude: z's mean is -13/3.
    EXPECT_DOUBLE_EQ(*stats.z().mean(), -13.0 / 3);
}

TEST(FieldStatistics, RateIsIntervalsOverTheTimeTheSamplesSpan) {
    struct Case {
        const char* what;
        std::vector<double> times;
        std::optional<double> rate;
    };
    // The rate is (count − 1) over the time from first to last sample. Five samples over 2 s give
    // 4 / 2 = 2, and the uneven case gives 4 / 1.6 = 2.5. No rate is given for fewer than two
    // samples or for a zero span.
    const Case cases[] = {
        {"no sample", {}, std::nullopt},
        {"one sample", {7.0}, std::nullopt},
        {"two samples at one time", {7.0, 7.0}, std::nullopt},
        {"five samples over two seconds", {10.0, 10.5, 11.0, 11.5, 12.0}, 2.0},
        {"a sensor at 100 Hz for a second", every(0.01, 101, 3600.0), 100.0},
        {"uneven spacing", {0.0, 0.1, 0.5, 0.6, 1.6}, 2.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FieldStatistics stats;
        for (double t : c.times)
            stats.add(0, 0, 50, at(t));
        if (c.rate)
            EXPECT_NEAR(*stats.rate(), *c.rate, 1e-9);
        else
            EXPECT_FALSE(stats.rate());
    }
}

TEST(FieldStatistics, PeakHoldKeepsTheFirstTimeTheLargestMagnitudeWasReached) {
    FieldStatistics stats;
    EXPECT_FALSE(stats.peak());
    stats.add(0, 0, 50, at(1.0));
    // A later sample of equal magnitude does not replace the peak.
    stats.add(0, 30, 40, at(2.0)); // 50 again: not a new peak
    stats.add(0, 0, -90, at(3.0)); // 90
    stats.add(0, 0, 60, at(4.0));
    stats.add(90, 0, 0, at(5.0)); // 90 again
    ASSERT_TRUE(stats.peak());
    EXPECT_DOUBLE_EQ(stats.peak()->magnitude, 90);
    // The peak keeps the components of the sample that set it, here z = -90.
    EXPECT_DOUBLE_EQ(stats.peak()->z, -90);
    EXPECT_EQ(stats.peak()->time, at(3.0));
}

TEST(FieldStatistics, IgnoresSamplesThatAreNotNumbersAndResetForgetsEverything) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    FieldStatistics stats;
    // Only the samples with magnitude 3 and 7 count. The NaN component, the infinite component and
    // the NaN time are counted as ignored.
    stats.add(1, 2, 2, at(1.0)); // 3
    stats.add(nan, 0, 0, at(2.0));
    stats.add(0, inf, 0, at(3.0));
    stats.add(0, 0, 1, at(nan));
    stats.add(2, 3, 6, at(5.0)); // 7
    EXPECT_EQ(stats.count(), 2u);
    EXPECT_EQ(stats.ignored(), 3u);
    EXPECT_DOUBLE_EQ(*stats.magnitude().mean(), 5);
    // The span runs from the first to the last accepted sample, 5 − 1 = 4 s, so ignored samples do
    // not stretch it.
    EXPECT_EQ(stats.span(), Duration(4.0));

    // reset clears the ignored count as well as the summaries and the peak.
    stats.reset();
    EXPECT_EQ(stats.count(), 0u);
    EXPECT_EQ(stats.ignored(), 0u);
    EXPECT_FALSE(stats.magnitude().mean());
    EXPECT_FALSE(stats.peak());
    EXPECT_FALSE(stats.rate());
    // The rate after a reset counts from the first new sample, not from before the reset.
    stats.add(0, 0, 1, at(100.0));
    stats.add(0, 0, 1, at(100.25));
    // One interval over 0.25 s gives 4 per second.
    EXPECT_DOUBLE_EQ(*stats.rate(), 4.0);
    EXPECT_DOUBLE_EQ(*stats.magnitude().maximum(), 1);
}

} // namespace
} // namespace quillet
