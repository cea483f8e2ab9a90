#pragma once

#include <chrono>

namespace quillet {

// A length of time in seconds, fractional. Every std::chrono duration converts to it:
// `std::chrono::milliseconds(100)` and `Duration(0.1)` are the same.
using Duration = std::chrono::duration<double>;

// A point on the monotonic clock, which only moves forward and at a steady pace whatever is
// done to the system time. Timers, time-outs, animations and elapsed times use it; it names no
// date, and only differences between two such points mean anything.
using MonotonicTime = std::chrono::time_point<std::chrono::steady_clock, Duration>;

// A point on the wall clock: seconds since 1970-01-01 00:00 UTC. Dates use it. It may jump
// either way when the system time is set, so nothing is timed by it.
using WallTime = std::chrono::time_point<std::chrono::system_clock, Duration>;

// The wall time `seconds` after 1970-01-01 00:00 UTC, and back.
constexpr WallTime wallTimeSince1970(double seconds) {
    return WallTime(Duration(seconds));
}
constexpr double secondsSince1970(WallTime time) {
    return time.time_since_epoch().count();
}

} // namespace quillet
