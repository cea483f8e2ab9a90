#pragma once

#include "platform/foundation/WeakPtr.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace quillet {

class RunLoop;

// Source of the current time in seconds since 1970. The real clock follows the system; the
// manual clock moves only when a test advances it.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() const = 0;
};

class SystemClock final : public Clock {
public:
    double now() const override;
};

class ManualClock final : public Clock {
public:
    explicit ManualClock(double start = 1'700'000'000.0) : now_(start) {}
    double now() const override { return now_; }
    void set(double t) { now_ = t; }

private:
    double now_;
};

// A repeating or one-shot timer on a run loop. The object that holds the Timer owns it:
// destroying the Timer invalidates it, so its callback never runs after its owner is gone.
// Callbacks run on the run loop's thread.
class Timer {
public:
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool isValid() const { return valid_; }
    void invalidate();
    bool repeats() const { return repeats_; }

private:
    friend class RunLoop;
    Timer(RunLoop& loop, double interval, bool repeats, std::function<void(Timer&)> action);

    RunLoop& loop_;
    double interval_;
    bool repeats_;
    bool valid_ = true;
    double fireDate_ = 0;
    std::uint64_t sequence_ = 0;
    std::shared_ptr<std::function<void(Timer&)>> action_;
};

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
    double now() const { return clock_->now(); }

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

    // Schedules a timer that first fires `interval` seconds from now.
    std::unique_ptr<Timer> scheduleTimer(double interval, bool repeats,
                                         std::function<void(Timer&)> action);

    // Runs until stop() is called. With the system clock it sleeps until the next timer or
    // posted task.
    void run();
    // Runs until `deadline` (clock seconds) or stop(), whichever comes first.
    void runUntil(double deadline);
    void stop();

    // Runs posted tasks until none is left (does not advance time).
    void drainTasks();
    // Manual clock: moves time forward by `seconds`, firing every due timer in order and
    // running posted tasks between them.
    void advance(double seconds);
    // Runs posted tasks as they arrive, in real time, until `done` answers true (checked after
    // each task and every few milliseconds) or `timeoutSeconds` pass. For tests that wait on
    // background threads. Returns done().
    bool waitFor(const std::function<bool()>& done, double timeoutSeconds = 10.0);

private:
    friend class Timer;
    void add(Timer* timer);
    void remove(Timer* timer);
    bool fireOneDueTimer(double now);
    double nextFireDate() const;
    bool runOneTask();

    std::shared_ptr<Clock> clock_;
    std::thread::id thread_;
    std::multimap<double, Timer*> timers_;
    std::uint64_t nextSequence_ = 1;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool stopped_ = false;
};

} // namespace quillet
