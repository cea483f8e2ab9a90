#pragma once

#include "platform/foundation/Clock.h"
#include "platform/foundation/WeakPtr.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace quillet {

class Timer;

// The event loop of one thread. Timers, posted tasks, UI events and network callbacks are all
// delivered on the thread that runs it. `post` is safe from any thread; everything else is
// called on the loop's own thread.
class RunLoop {
public:
    // The main thread's loop; created on first use, never destroyed.
    static RunLoop& main();

    RunLoop();
    ~RunLoop();

    // Replaces the clock (tests install a ManualClock before scheduling timers).
    void setClock(std::shared_ptr<Clock> clock);
    Clock& clock() const { return *clock_; }
    // Now on the loop's monotonic clock (for timing) and on its wall clock (for dates).
    MonotonicTime monotonicNow() const { return clock_->monotonicNow(); }
    WallTime wallNow() const { return clock_->wallNow(); }

    // Makes the calling thread the loop's thread (the main loop belongs to the thread that
    // first calls run or this).
    void bindToCurrentThread();
    bool isLoopThread() const;

    // Thread-safe: queues `task` to run on the loop's thread.
    void post(std::function<void()> task);
    // Thread-safe: queues a call of `method` on the object `weak` points to, with copies of
    // `args` taken now. The call is made on the main thread, and only if the object still
    // lives then.
    template <typename T, typename Method, typename... Args>
    void post(WeakPtr<T> weak, Method method, Args... args) {
        post([weak = std::move(weak), method, ... args = std::move(args)]() mutable {
            if (T* object = weak.get()) std::invoke(method, object, std::move(args)...);
        });
    }

    // Runs until stop() is called. With the system clock it sleeps until the next timer or
    // posted task.
    void run();
    // Runs until `deadline` or stop(), whichever comes first.
    void runUntil(MonotonicTime deadline);
    void stop();

    // Runs posted tasks until none is left (does not advance time).
    void drainTasks();
    // With a ManualClock: moves time forward by `by`, firing every due timer in order and
    // running posted tasks between them. With any other clock time cannot be moved, and this
    // throws InternalInconsistencyException.
    void advance(Duration by);
    // Runs posted tasks as they arrive, in real time, until `done` answers true (checked after
    // each task and every few milliseconds) or `timeout` has passed. For tests that wait on
    // background threads. Returns done().
    bool waitFor(const std::function<bool()>& done, Duration timeout = std::chrono::seconds(10));

private:
    friend class Timer;
    std::unique_ptr<Timer> schedule(std::unique_ptr<Timer> timer);
    void add(Timer* timer);
    void remove(Timer* timer);
    bool fireOneDueTimer(MonotonicTime now);
    std::optional<MonotonicTime> nextFireTime() const;
    bool runOneTask();

    std::shared_ptr<Clock> clock_;
    std::thread::id thread_;
    std::multimap<MonotonicTime, Timer*> timers_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
};

// A timer on a run loop's monotonic clock, made by name: single-shot or repeating. A delay or
// period that is not positive counts as 0.1 ms, so a timer never fires in the call that made
// it. The object that holds the Timer owns it: destroying the Timer cancels it, so its action
// never runs after its owner is gone. Actions run on the loop's thread; an action may
// invalidate or destroy its own timer.
class Timer {
public:
    using Action = std::function<void()>;

    // Fires once, `delay` from now.
    static std::unique_ptr<Timer> createSingleShot(Duration delay, Action action,
                                                   RunLoop& loop = RunLoop::main());
    // Fires every `interval`, the first time one interval from now. Fire times stay on the
    // timer's own grid; ticks missed while the loop was busy are skipped, not made up.
    static std::unique_ptr<Timer> createRepeating(Duration interval, Action action,
                                                  RunLoop& loop = RunLoop::main());

    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool isValid() const { return valid_; }
    void invalidate();
    bool repeats() const { return repeats_; }

private:
    friend class RunLoop;
    enum class Repeats { No, Yes };
    Timer(RunLoop& loop, Duration interval, Repeats repeats, Action action);

    RunLoop& loop_;
    Duration interval_;
    bool repeats_;
    bool valid_ = true;
    MonotonicTime fireTime_;
    std::shared_ptr<Action> action_;
};

} // namespace quillet
