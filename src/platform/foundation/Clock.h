#pragma once

#include "platform/foundation/Time.h"

#include <atomic>

namespace quillet {

// Where the run loop reads the time: a monotonic time for timing and a wall time for dates.
// Both may be read from any thread.
class Clock {
public:
    virtual ~Clock() = default;
    virtual MonotonicTime monotonicNow() const = 0;
    virtual WallTime wallNow() const = 0;
};

// The system's clocks: std::chrono::steady_clock and std::chrono::system_clock.
class SystemClock final : public Clock {
public:
    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;
};

// A clock for tests that moves only when told. Advancing it moves its monotonic and its wall
// time together; setting the wall time moves that alone, as setting the system time does. The
// monotonic time starts at an arbitrary point, as a system's does at boot. Read from any
// thread; moved by one thread at a time (the run loop's, when the loop advances it).
class ManualClock final : public Clock {
public:
    static constexpr WallTime kDefaultStart = wallTimeSince1970(1'700'000'000.0);
    static constexpr MonotonicTime kMonotonicStart = MonotonicTime(Duration(1000.0));

    explicit ManualClock(WallTime wallStart = kDefaultStart);
    MonotonicTime monotonicNow() const override;
    WallTime wallNow() const override;

    // Moves both times forward by `by`. Throws InternalInconsistencyException for a negative
    // duration: monotonic time never goes back.
    void advance(Duration by);
    // Moves both times forward so that the monotonic time is `time` (nothing when it is
    // there already or past it).
    void advanceTo(MonotonicTime time);
    // Sets the wall time alone (a step of the system time, back or forward).
    void setWallTime(WallTime time);

private:
    std::atomic<double> monotonic_;
    std::atomic<double> wall_;
};

} // namespace quillet
