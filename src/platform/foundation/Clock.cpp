/*
 * The system clock reads std::chrono directly, while the manual clock keeps both times as atomic
 * counts so any thread can read them without a lock.
 */
#include "platform/foundation/Clock.h"

#include "platform/foundation/Error.h"

namespace quillet {

MonotonicTime SystemClock::monotonicNow() const {
    return std::chrono::steady_clock::now();
}

WallTime SystemClock::wallNow() const {
    return std::chrono::system_clock::now();
}

ManualClock::ManualClock(WallTime wallStart)
    : monotonic_(kMonotonicStart.time_since_epoch().count()),
      wall_(wallStart.time_since_epoch().count()) {}

MonotonicTime ManualClock::monotonicNow() const {
    return MonotonicTime(Duration(monotonic_.load()));
}

WallTime ManualClock::wallNow() const {
    return WallTime(Duration(wall_.load()));
}

void ManualClock::advance(Duration by) {
    if (by < Duration::zero())
        throw InternalInconsistencyException("ManualClock::advance: monotonic time never goes "
                                             "back");
    advanceTo(monotonicNow() + by);
}

void ManualClock::advanceTo(MonotonicTime time) {
    double from = monotonic_.load(), to = time.time_since_epoch().count();
    // Also returns when a count is NaN. Moving from 1000 to 1005 adds the same 5 to the wall time,
    // so a wall time set earlier keeps its offset.
    if (!(to > from)) return;
    monotonic_.store(to);
    wall_.store(wall_.load() + (to - from));
}

void ManualClock::setWallTime(WallTime time) {
    wall_.store(time.time_since_epoch().count());
}

} // namespace quillet
