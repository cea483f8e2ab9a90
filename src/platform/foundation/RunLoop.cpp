#include "platform/foundation/RunLoop.h"

#include "platform/foundation/Error.h"

#include <cmath>

namespace quillet {

// ---- Timer ----

Timer::Timer(RunLoop& loop, Duration interval, Repeats repeats, Action action)
    : loop_(loop), interval_(interval), repeats_(repeats == Repeats::Yes),
      action_(std::make_shared<Action>(std::move(action))) {}

namespace {
// A delay or period that is not positive counts as the shortest one, 0.1 ms, as on the phone
// platform: a timer never fires inside the call that made it.
constexpr Duration kShortestInterval = std::chrono::microseconds(100);
} // namespace

std::unique_ptr<Timer> Timer::createSingleShot(Duration delay, Action action, RunLoop& loop) {
    return loop.schedule(std::unique_ptr<Timer>(
        new Timer(loop, std::max(delay, kShortestInterval), Repeats::No, std::move(action))));
}

std::unique_ptr<Timer> Timer::createRepeating(Duration interval, Action action, RunLoop& loop) {
    return loop.schedule(std::unique_ptr<Timer>(
        new Timer(loop, std::max(interval, kShortestInterval), Repeats::Yes, std::move(action))));
}

Timer::~Timer() {
    invalidate();
}

void Timer::invalidate() {
    if (!valid_) return;
    valid_ = false;
    loop_.remove(this);
}

// ---- RunLoop ----

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop(); // never destroyed
    return *loop;
}

RunLoop::RunLoop() : clock_(std::make_shared<SystemClock>()), thread_(std::this_thread::get_id()) {}

RunLoop::~RunLoop() {
    for (auto& [when, timer] : timers_)
        timer->valid_ = false;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
    clock_ = std::move(clock);
}

void RunLoop::bindToCurrentThread() {
    thread_ = std::this_thread::get_id();
}

bool RunLoop::isLoopThread() const {
    return std::this_thread::get_id() == thread_;
}

void RunLoop::post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

std::unique_ptr<Timer> RunLoop::schedule(std::unique_ptr<Timer> timer) {
    timer->fireTime_ = monotonicNow() + timer->interval_;
    add(timer.get());
    return timer;
}

void RunLoop::add(Timer* timer) {
    timers_.emplace(timer->fireTime_, timer);
}

void RunLoop::remove(Timer* timer) {
    auto range = timers_.equal_range(timer->fireTime_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == timer) {
            timers_.erase(it);
            return;
        }
    }
}

std::optional<MonotonicTime> RunLoop::nextFireTime() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
}

bool RunLoop::fireOneDueTimer(MonotonicTime now) {
    if (timers_.empty() || timers_.begin()->first > now) return false;
    Timer* timer = timers_.begin()->second;
    timers_.erase(timers_.begin());
    if (timer->repeats_) {
        // The next fire time stays on the timer's own grid; ticks missed while busy are skipped.
        MonotonicTime next = timer->fireTime_ + timer->interval_;
        if (next <= now) {
            double missed = std::floor((now - timer->fireTime_) / timer->interval_);
            next = timer->fireTime_ + (missed + 1) * timer->interval_;
        }
        timer->fireTime_ = next;
        add(timer);
    } else {
        timer->valid_ = false;
    }
    // The action may invalidate or destroy the timer; copy what it needs first.
    auto action = timer->action_;
    (*action)();
    return true;
}

bool RunLoop::runOneTask() {
    std::function<void()> task;
    {
        std::lock_guard lock(mutex_);
        if (tasks_.empty()) return false;
        task = std::move(tasks_.front());
        tasks_.pop_front();
    }
    task();
    return true;
}

void RunLoop::drainTasks() {
    while (runOneTask()) {
    }
}

void RunLoop::run() {
    runUntil(MonotonicTime::max());
}

void RunLoop::runUntil(MonotonicTime deadline) {
    {
        std::lock_guard lock(mutex_);
        stopped_ = false;
    }
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (stopped_) return;
        }
        drainTasks();
        MonotonicTime now = monotonicNow();
        // Past the deadline it ends even while timers keep falling due (work that cannot keep
        // up with its timers would otherwise hold it forever).
        if (now > deadline) return;
        if (fireOneDueTimer(now)) continue;
        if (now >= deadline) return;
        std::optional<MonotonicTime> next = nextFireTime();
        bool waitsForever = !next && deadline == MonotonicTime::max();
        MonotonicTime wakeAt = next ? std::min(*next, deadline) : deadline;
        if (manual) {
            // Nothing can arrive from outside while time stands still, except posted tasks.
            if (waitsForever) return;
            manual->advanceTo(wakeAt);
            continue;
        }
        std::unique_lock lock(mutex_);
        if (!tasks_.empty() || stopped_) continue;
        if (waitsForever) {
            wake_.wait(lock);
        } else {
            // Capped, so that a far deadline cannot overflow the wait; waking early is harmless.
            wake_.wait_for(lock, std::min<Duration>(wakeAt - now, std::chrono::hours(24)));
        }
    }
}

void RunLoop::stop() {
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
    }
    wake_.notify_one();
}

void RunLoop::advance(Duration by) {
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    if (!manual)
        throw InternalInconsistencyException("RunLoop::advance needs a ManualClock: the system "
                                             "clock cannot be moved");
    if (by < Duration::zero())
        throw InternalInconsistencyException("RunLoop::advance: time never goes back");
    MonotonicTime target = manual->monotonicNow() + by;
    drainTasks();
    for (auto next = nextFireTime(); next && *next <= target; next = nextFireTime()) {
        manual->advanceTo(*next);
        fireOneDueTimer(manual->monotonicNow());
        drainTasks();
    }
    manual->advanceTo(target);
    drainTasks();
}

bool RunLoop::waitFor(const std::function<bool()>& done, Duration timeout) {
    using std::chrono::steady_clock;
    auto deadline =
        steady_clock::now() + std::chrono::duration_cast<steady_clock::duration>(timeout);
    while (true) {
        drainTasks();
        if (done()) return true;
        if (steady_clock::now() >= deadline) return done();
        // Wake for posted tasks, and every few milliseconds for conditions that other threads
        // change without posting.
        std::unique_lock lock(mutex_);
        if (!tasks_.empty()) continue;
        auto nextCheck = std::min(deadline, steady_clock::now() + std::chrono::milliseconds(5));
        wake_.wait_until(lock, nextCheck);
    }
}

} // namespace quillet
