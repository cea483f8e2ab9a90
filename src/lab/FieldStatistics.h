#pragma once

#include "platform/foundation/Time.h"

#include <cstdint>
#include <optional>

namespace quillet {

// Minimum, maximum, mean and standard deviation of one quantity, kept as samples arrive with
// Welford's update, so a long run of nearly equal large values keeps its small spread.
class RunningSummary {
public:
    void add(double value);
    std::uint64_t count() const { return count_; }
    // Each nullopt until the first value.
    std::optional<double> minimum() const;
    std::optional<double> maximum() const;
    std::optional<double> mean() const;
    // The sample standard deviation (divided by count − 1, as a spreadsheet's STDEV.S): 0 for
    // a single value.
    std::optional<double> standardDeviation() const;

private:
    std::uint64_t count_ = 0;
    double minimum_ = 0, maximum_ = 0, mean_ = 0;
    double sumOfSquaredDeviations_ = 0; // Welford's M2
};

// Statistics of the field readings since the last reset: a summary of the magnitude and of each
// component (in the sensor's unit, µT), the number of samples, their rate, and the peak
// magnitude with the time it was first reached. The caller passes each sample's time on the
// platform's monotonic clock; nothing here reads a clock. A sample with a component that is not
// a finite number is not counted (see ignored()). Not thread-safe: one thread adds, resets and
// reads.
class FieldStatistics {
public:
    void add(double x, double y, double z, MonotonicTime time);
    // Forgets every sample.
    void reset() { *this = FieldStatistics(); }

    // sqrt(x² + y² + z²) of each sample.
    const RunningSummary& magnitude() const { return magnitude_; }
    const RunningSummary& x() const { return x_; }
    const RunningSummary& y() const { return y_; }
    const RunningSummary& z() const { return z_; }

    std::uint64_t count() const { return magnitude_.count(); }
    // Samples not counted since the reset because a component was NaN or infinite.
    std::uint64_t ignored() const { return ignored_; }
    // Samples per second: the intervals between the first and the last sample over the time
    // they span, (count − 1) / (last − first). nullopt until two samples at different times.
    std::optional<double> rate() const;
    // Time from the first to the last sample since the reset (zero before two samples).
    Duration span() const;

    struct Peak {
        double magnitude;
        double x, y, z;
        MonotonicTime time; // when the peak was first reached
    };
    // The largest magnitude since the reset; nullopt before the first sample. A later equal
    // magnitude keeps the earlier time.
    const std::optional<Peak>& peak() const { return peak_; }

private:
    RunningSummary magnitude_, x_, y_, z_;
    std::uint64_t ignored_ = 0;
    MonotonicTime first_, last_;
    std::optional<Peak> peak_;
};

} // namespace quillet
