#include "platform/foundation/RunLoop.h"

#include <chrono>
#include <cmath>
#include <limits>

namespace quillet {

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// ---- Timer ----

Timer::Timer(RunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> action)
    : loop_(loop), interval_(interval), repeats_(repeats),
      action_(std::make_shared<std::function<void(Timer&)>>(std::move(action))) {}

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

std::unique_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats,
                                              std::function<void(Timer&)> action) {
    // A non-positive interval fires as soon as possible; the phone platform does the same
    // with a minimum period of 0.1 ms for repeating timers.
    if (!(interval > 0)) interval = 0.0001;
    std::unique_ptr<Timer> timer(new Timer(*this, interval, repeats, std::move(action)));
    timer->fireDate_ = now() + interval;
    add(timer.get());
    return timer;
}

void RunLoop::add(Timer* timer) {
    timer->sequence_ = nextSequence_++;
    timers_.emplace(timer->fireDate_, timer);
}

void RunLoop::remove(Timer* timer) {
    auto range = timers_.equal_range(timer->fireDate_);
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second == timer) {
            timers_.erase(it);
            return;
        }
    }
}

double RunLoop::nextFireDate() const {
    return timers_.empty() ? std::numeric_limits<double>::infinity() : timers_.begin()->first;
}

bool RunLoop::fireOneDueTimer(double now) {
    if (timers_.empty() || timers_.begin()->first > now) return false;
    Timer* timer = timers_.begin()->second;
    timers_.erase(timers_.begin());
    if (timer->repeats_) {
        // Next fire date stays on the timer's own grid; ticks missed while busy are skipped.
        double next = timer->fireDate_ + timer->interval_;
        if (next <= now) {
            double missed = std::floor((now - timer->fireDate_) / timer->interval_);
            next = timer->fireDate_ + (missed + 1) * timer->interval_;
        }
        timer->fireDate_ = next;
        add(timer);
    } else {
        timer->valid_ = false;
    }
    // The action may invalidate or destroy the timer; copy what it needs first.
    auto action = timer->action_;
    (*action)(*timer);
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
    runUntil(std::numeric_limits<double>::infinity());
}

void RunLoop::runUntil(double deadline) {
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
        double t = now();
        // Past the deadline it ends even while timers keep falling due (work that cannot keep
        // up with its timers would otherwise hold it forever).
        if (t > deadline) return;
        if (fireOneDueTimer(t)) continue;
        if (t >= deadline) return;
        double wakeAt = std::min(nextFireDate(), deadline);
        if (manual) {
            // Nothing can arrive from outside while time stands still, except posted tasks.
            if (std::isinf(wakeAt)) return;
            manual->set(std::max(t, wakeAt));
            continue;
        }
        std::unique_lock lock(mutex_);
        if (!tasks_.empty() || stopped_) continue;
        if (std::isinf(wakeAt)) {
            wake_.wait(lock);
        } else {
            auto wait = std::chrono::duration<double>(wakeAt - t);
            wake_.wait_for(lock, wait);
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

void RunLoop::advance(double seconds) {
    auto* manual = dynamic_cast<ManualClock*>(clock_.get());
    if (!manual) return;
    double target = manual->now() + seconds;
    drainTasks();
    while (true) {
        double next = nextFireDate();
        if (next > target) break;
        manual->set(std::max(manual->now(), next));
        fireOneDueTimer(manual->now());
        drainTasks();
    }
    manual->set(target);
    drainTasks();
}

bool RunLoop::waitFor(const std::function<bool()>& done, double timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                        std::chrono::duration<double>(timeoutSeconds));
    while (true) {
        drainTasks();
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return done();
        // Wake for posted tasks, and every few milliseconds for conditions that other threads
        // change without posting.
        std::unique_lock lock(mutex_);
        if (!tasks_.empty()) continue;
        auto nextCheck =
            std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5));
        wake_.wait_until(lock, nextCheck);
    }
}

} // namespace quillet
