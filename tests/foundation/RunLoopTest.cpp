#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace quillet;

namespace {
using namespace std::chrono_literals;

struct ManualLoop : ::testing::Test {
    RunLoop loop;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    void SetUp() override { loop.setClock(clock); }
    // Time passed on the loop's monotonic clock since the test began.
    Duration elapsed() const { return clock->monotonicNow() - ManualClock::kMonotonicStart; }
};
} // namespace

TEST_F(ManualLoop, TimersFireInOrderOfDueTime) {
    std::string order;
    auto a = Timer::createSingleShot(
        350ms, [&] { order += "a"; }, loop);
    auto b = Timer::createRepeating(
        100ms, [&] { order += "b"; }, loop);
    auto c = Timer::createSingleShot(
        250ms, [&] { order += "c"; }, loop);
    loop.advance(410ms);
    EXPECT_EQ(order, "bbcbab");
    EXPECT_FALSE(a->isValid());
    EXPECT_FALSE(a->repeats());
    EXPECT_TRUE(b->isValid());
    EXPECT_TRUE(b->repeats());
}

TEST_F(ManualLoop, FirstTickComesOneIntervalAfterScheduling) {
    int ticks = 0;
    auto t = Timer::createRepeating(
        10s, [&] { ++ticks; }, loop);
    loop.advance(9.999s);
    EXPECT_EQ(ticks, 0);
    loop.advance(1ms);
    EXPECT_EQ(ticks, 1);
    loop.advance(30s);
    EXPECT_EQ(ticks, 4);
}

// A timer that is due at once still waits for the loop: it never fires in the call that made
// it.
TEST_F(ManualLoop, ATimerWithoutADelayNeverFiresInTheCallThatMadeIt) {
    int fired = 0;
    auto once = Timer::createSingleShot(
        0s, [&] { ++fired; }, loop);
    auto never = Timer::createSingleShot(
        -5s, [&] { ++fired; }, loop);
    EXPECT_EQ(fired, 0);
    loop.advance(1ms);
    EXPECT_EQ(fired, 2);
}

TEST_F(ManualLoop, InvalidatingOrDestroyingStopsATimer) {
    int ticks = 0;
    std::unique_ptr<Timer> t;
    t = Timer::createRepeating(
        1s,
        [&] {
            if (++ticks == 2) t->invalidate();
        },
        loop);
    loop.advance(10s);
    EXPECT_EQ(ticks, 2);

    int other = 0;
    auto u = Timer::createRepeating(
        1s, [&] { ++other; }, loop);
    u.reset();
    loop.advance(10s);
    EXPECT_EQ(other, 0);
}

TEST_F(ManualLoop, ATimerMayDestroyItselfWhileFiring) {
    std::unique_ptr<Timer> t;
    int ticks = 0;
    t = Timer::createRepeating(
        1s,
        [&] {
            ++ticks;
            t.reset();
        },
        loop);
    loop.advance(5s);
    EXPECT_EQ(ticks, 1);
}

TEST_F(ManualLoop, RunUntilAdvancesTheManualClockThroughTimers) {
    int ticks = 0;
    auto t = Timer::createRepeating(
        500ms, [&] { ++ticks; }, loop);
    loop.runUntil(clock->monotonicNow() + 2s);
    EXPECT_EQ(ticks, 4);
    EXPECT_EQ(elapsed(), 2s);
}

// Advancing moves the wall clock with the monotonic one; a step of the wall clock alone (the
// system time set back or forward) moves no timer.
TEST_F(ManualLoop, TimersKeepTheirPeriodWhenTheWallClockIsSet) {
    WallTime start = clock->wallNow();
    std::vector<double> ticks; // seconds since the test began, on the monotonic clock
    auto t = Timer::createRepeating(
        10s, [&] { ticks.push_back(elapsed().count()); }, loop);
    loop.advance(10s);
    EXPECT_EQ(clock->wallNow(), start + 10s);
    clock->setWallTime(start - 1h);
    loop.advance(10s);
    clock->setWallTime(start + 24h);
    loop.advance(10s);
    EXPECT_EQ(ticks, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(clock->wallNow(), start + 24h + 10s);
    EXPECT_EQ(elapsed(), 30s);
}

// Only a manual clock can be moved; the system clock is not silently left where it is.
TEST(RunLoop, AdvancingTheSystemClockIsAnError) {
    RunLoop loop;
    EXPECT_THROW(loop.advance(1s), InternalInconsistencyException);
    auto clock = std::make_shared<ManualClock>();
    loop.setClock(clock);
    EXPECT_THROW(loop.advance(-1s), InternalInconsistencyException);
    EXPECT_THROW(clock->advance(-1s), InternalInconsistencyException);
    EXPECT_EQ(clock->monotonicNow(), ManualClock::kMonotonicStart);
}

TEST_F(ManualLoop, TasksPostedFromOtherThreadsRunOnTheLoop) {
    std::atomic<int> ran{0};
    std::thread::id ranOn;
    std::thread worker([&] {
        loop.post([&] {
            ranOn = std::this_thread::get_id();
            ++ran;
        });
    });
    worker.join();
    EXPECT_TRUE(loop.waitFor([&] { return ran == 1; }, 5s));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(OperationQueue, SerialQueueRunsInOrderOneAtATime) {
    OperationQueue queue(1);
    std::string order;
    std::atomic<int> running{0}, maxRunning{0};
    for (char c : std::string("abcdef")) {
        queue.addOperation([&, c] {
            int now = ++running;
            maxRunning = std::max(maxRunning.load(), now);
            order.push_back(c);
            --running;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, "abcdef");
    EXPECT_EQ(maxRunning, 1);
}

TEST(OperationQueue, NeverExceedsItsConcurrencyLimit) {
    OperationQueue queue(2);
    std::atomic<int> running{0}, maxRunning{0}, done{0};
    for (int i = 0; i < 20; ++i) {
        queue.addOperation([&] {
            int now = ++running;
            int seen = maxRunning.load();
            while (now > seen && !maxRunning.compare_exchange_weak(seen, now)) {
            }
            std::this_thread::yield();
            --running;
            ++done;
        });
    }
    queue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(done, 20);
    EXPECT_LE(maxRunning, 2);
}

TEST_F(ManualLoop, RunUntilEndsAtTheDeadlineWhileTimersKeepFallingDue) {
    // Each firing takes half a second and leaves the next one already due, as a timed source
    // that cannot keep up does.
    std::unique_ptr<Timer> t;
    int fired = 0;
    std::function<void()> work = [&] {
        if (++fired == 1000) return; // keeps a faulty loop from running forever
        t = Timer::createSingleShot(0s, work, loop);
        clock->advance(500ms);
    };
    t = Timer::createSingleShot(100ms, work, loop);
    loop.runUntil(clock->monotonicNow() + 2s);
    EXPECT_LE(elapsed(), 2.5s);
    EXPECT_LT(fired, 10);
}
