/*
 * Keeps running summaries of the field magnitude and of each component, each updated by
 * RunningSummary::add with Welford's method, together with the first and last times and the peak.
 * FieldStatistics::add refuses a non-finite sample before changing any summary. As a result, all
 * four summaries always hold the same count, which count() reads from the magnitude.
 */
#include "lab/FieldStatistics.h"

#include <algorithm>
#include <cmath>

namespace quillet {

void RunningSummary::add(double value) {
    ++count_;
    if (count_ == 1) {
        // The first value sets all three fields, and M2 stays 0.
        minimum_ = maximum_ = mean_ = value;
        return;
    }
    minimum_ = std::min(minimum_, value);
    maximum_ = std::max(maximum_, value);
    double delta = value - mean_;
    mean_ += delta / static_cast<double>(count_);
    // The old delta is multiplied by the distance from the new mean. For example, values 2 then 4
    // give a mean of 3, M2 of 2·1 = 2, and a standard deviation of sqrt(2/1) ≈ 1.41.
    sumOfSquaredDeviations_ += delta * (value - mean_);
}

std::optional<double> RunningSummary::minimum() const {
    return count_ ? std::optional(minimum_) : std::nullopt;
}

std::optional<double> RunningSummary::maximum() const {
    return count_ ? std::optional(maximum_) : std::nullopt;
}

std::optional<double> RunningSummary::mean() const {
    return count_ ? std::optional(mean_) : std::nullopt;
}

std::optional<double> RunningSummary::standardDeviation() const {
    if (count_ == 0) return std::nullopt;
    if (count_ == 1) return 0.0;
    return std::sqrt(sumOfSquaredDeviations_ / static_cast<double>(count_ - 1));
}

void FieldStatistics::add(double x, double y, double z, MonotonicTime time) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z) ||
        !std::isfinite(time.time_since_epoch().count())) {
        ++ignored_;
        return;
    }
    double magnitude = std::sqrt(x * x + y * y + z * z);
    // first_ is set before the magnitude summary counts this sample.
    if (count() == 0) first_ = time;
    last_ = time;
    magnitude_.add(magnitude);
    x_.add(x);
    y_.add(y);
    z_.add(z);
    // The strict comparison keeps the earliest time among equal peak magnitudes.
    if (!peak_ || magnitude > peak_->magnitude) peak_ = Peak{magnitude, x, y, z, time};
}

std::optional<double> FieldStatistics::rate() const {
    Duration spanned = span();
    // Samples that all share one time give a zero span and so no rate. For example, 11 samples
    // over 2 s give 10/2 = 5 per second.
    if (count() < 2 || spanned.count() <= 0) return std::nullopt;
    return static_cast<double>(count() - 1) / spanned.count();
}

Duration FieldStatistics::span() const {
    return count() < 2 ? Duration::zero() : last_ - first_;
}

} // namespace quillet
