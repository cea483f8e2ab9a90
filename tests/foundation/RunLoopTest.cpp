#include "platform/foundation/RunLoop.h"
#include "platform/foundation/OperationQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

using namespace quillet;

namespace {
struct ManualLoop : ::testing::Test {
    RunLoop loop;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1000.0);
    void SetUp() override { loop.setClock(clock); }
};
} // namespace

TEST_F(ManualLoop, TimersFireInOrderOfDueTime) {
    std::string order;
    auto a = loop.scheduleTimer(0.35, false, [&](Timer&) { order += "a"; });
    auto b = loop.scheduleTimer(0.1, true, [&](Timer&) { order += "b"; });
    auto c = loop.scheduleTimer(0.25, false, [&](Timer&) { order += "c"; });
    loop.advance(0.41);
    EXPECT_EQ(order, "bbcbab");
    EXPECT_FALSE(a->isValid());
    EXPECT_TRUE(b->isValid());
}

TEST_F(ManualLoop, FirstTickComesOneIntervalAfterScheduling) {
    int ticks = 0;
    auto t = loop.scheduleTimer(10.0, true, [&](Timer&) { ++ticks; });
    loop.advance(9.999);
    EXPECT_EQ(ticks, 0);
    loop.advance(0.001);
    EXPECT_EQ(ticks, 1);
    loop.advance(30);
    EXPECT_EQ(ticks, 4);
}

TEST_F(ManualLoop, InvalidatingOrDestroyingStopsATimer) {
    int ticks = 0;
    auto t = loop.scheduleTimer(1.0, true, [&](Timer& self) {
        if (++ticks == 2) self.invalidate();
    });
    loop.advance(10);
    EXPECT_EQ(ticks, 2);

    int other = 0;
    auto u = loop.scheduleTimer(1.0, true, [&](Timer&) { ++other; });
    u.reset();
    loop.advance(10);
    EXPECT_EQ(other, 0);
}

TEST_F(ManualLoop, ATimerMayDestroyItselfWhileFiring) {
    std::unique_ptr<Timer> t;
    int ticks = 0;
    t = loop.scheduleTimer(1.0, true, [&](Timer&) {
        ++ticks;
        t.reset();
    });
    loop.advance(5);
    EXPECT_EQ(ticks, 1);
}

TEST_F(ManualLoop, RunUntilAdvancesTheManualClockThroughTimers) {
    int ticks = 0;
    auto t = loop.scheduleTimer(0.5, true, [&](Timer&) { ++ticks; });
    loop.runUntil(clock->now() + 2.0);
    EXPECT_EQ(ticks, 4);
    EXPECT_DOUBLE_EQ(clock->now(), 1002.0);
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
    EXPECT_TRUE(loop.waitFor([&] { return ran == 1; }, 5));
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
    std::function<void(Timer&)> work = [&](Timer&) {
        if (++fired == 1000) return; // keeps a faulty loop from running forever
        t = loop.scheduleTimer(0, false, work);
        clock->set(clock->now() + 0.5);
    };
    t = loop.scheduleTimer(0.1, false, work);
    loop.runUntil(clock->now() + 2.0);
    EXPECT_LE(clock->now(), 1002.5);
    EXPECT_LT(fired, 10);
}
