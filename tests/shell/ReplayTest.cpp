// A recorded trace played through the device's location service on a manual clock, and the
// files a trace may not come from.
#include "platform/environment/PlatformEnvironment.h"
#include "platform/foundation/RunLoop.h"
#include "platform/location/LocationService.h"
#include "shell/sensors/ReplaySource.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quillet;
using namespace quillet::testing;

namespace {

constexpr int kRows = 50;
constexpr double kSpacing = 0.01; // a 100 Hz trace: faster than the default sensor rate

std::string trace() {
    std::string text = "t,x,y,z\n";
    for (int i = 0; i < kRows; ++i)
        text += std::to_string(5 + i * kSpacing) + "," + std::to_string(i) + ",0,40\n";
    return text;
}

struct Delivery {
    double x;
    double time; // seconds after the start, on the monotonic clock
};

// A manager updating heading, as the main screen keeps one, that notes every reading.
class ReplayThroughTheService : public ::testing::Test, public LocationManagerDelegate {
protected:
    void SetUp() override {
        LocationService::shared().setSource(
            std::make_shared<ReplaySource>(ReplaySource::fromText(trace(), "t.csv")));
        manager.setDelegate(this);
    }
    void TearDown() override { manager.stopUpdatingHeading(); }
    void locationManagerDidUpdateHeading(LocationManager&, const Heading& heading) override {
        deliveries.push_back({heading.x, (clock->monotonicNow() - start).count()});
    }
    void start_() {
        start = clock->monotonicNow();
        manager.startUpdatingHeading();
    }
    // Every row, in order and at its own time from the start, `loops` times over (the first
    // as soon as the run loop takes it).
    void expectEveryRowInOrder(int loops) {
        ASSERT_EQ(deliveries.size(), static_cast<std::size_t>(loops * kRows));
        for (std::size_t i = 0; i < deliveries.size(); ++i) {
            EXPECT_EQ(deliveries[i].x, static_cast<double>(i % kRows)) << i;
            EXPECT_NEAR(deliveries[i].time, static_cast<double>(i) * kSpacing, 1e-3) << i;
        }
    }

    PlatformEnvironment environment{TimeSource::Manual, wallTimeSince1970(1'800'000'000.0)};
    ManualClock* clock = &environment.manualClock();
    LocationManager manager;
    std::vector<Delivery> deliveries;
    MonotonicTime start;
};

TEST_F(ReplayThroughTheService, EveryRowComesInOrderAtItsOwnTimeWhateverTheRate) {
    for (double rate : {1.0, 20.0, 1000.0}) {
        SCOPED_TRACE(rate);
        deliveries.clear();
        LocationService::shared().setRate(rate);
        LocationService::shared().setSource(
            std::make_shared<ReplaySource>(ReplaySource::fromText(trace(), "t.csv")));
        start_();
        RunLoop::main().advance(Duration(2 * kRows * kSpacing - kSpacing / 2)); // two loops
        expectEveryRowInOrder(2);
        manager.stopUpdatingHeading();
    }
}

TEST_F(ReplayThroughTheService, AStalledLoopGetsTheRowsItMissedAndThenKeepsTheirTimes) {
    start_();
    RunLoop::main().advance(Duration(0.1 + kSpacing / 2)); // rows 0 to 10
    ASSERT_EQ(deliveries.size(), 11u);
    clock->advance(Duration(0.2)); // the main thread was busy for 0.2 s
    // The rows of that time come as fast as the run loop takes timers (every 0.1 ms), in order.
    RunLoop::main().advance(Duration(0.003));
    ASSERT_EQ(deliveries.size(), 31u);
    for (std::size_t i = 11; i < 31; ++i)
        EXPECT_EQ(deliveries[i].x, static_cast<double>(i));
    RunLoop::main().advance(Duration(kSpacing));
    ASSERT_EQ(deliveries.size(), 32u);
    EXPECT_NEAR(deliveries.back().time, 31 * kSpacing, 1e-6);
}

TEST_F(ReplayThroughTheService, APauseKeepsThePlaceInTheTrace) {
    start_();
    RunLoop::main().advance(Duration(0.1 + kSpacing / 2));
    ASSERT_EQ(deliveries.size(), 11u);
    manager.stopUpdatingHeading();
    RunLoop::main().advance(std::chrono::seconds(5));
    EXPECT_EQ(deliveries.size(), 11u);
    manager.startUpdatingHeading();
    RunLoop::main().advance(Duration(kSpacing * 1.5));
    ASSERT_EQ(deliveries.size(), 12u);
    EXPECT_EQ(deliveries.back().x, 11); // the next row, one spacing after the restart
}

TEST(ReplayFile, OnlyARegularFileOfBoundedSizeIsRead) {
    TempDirectory dir;
    ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
    int big = ::open(dir.file("big.csv").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(big, 0);
    ASSERT_EQ(ftruncate(big, static_cast<off_t>(ReplaySource::kMaxFileSize) + 1), 0); // sparse
    ::close(big);
    writeTextFile(dir.file("ok.csv"), "0,1,2,3\n");
    struct Case {
        std::string path;
        std::string message; // empty: read
    } cases[] = {
        {"/dev/zero", "cannot read replay file: \"/dev/zero\" is not a regular file"},
        {dir.file("fifo"),
         "cannot read replay file: \"" + dir.file("fifo") + "\" is not a regular file"},
        {dir.path(), "cannot read replay file: \"" + dir.path() + "\" is not a regular file"},
        {dir.file("big.csv"), "cannot read replay file: \"" + dir.file("big.csv") +
                                  "\" is larger than the limit of 64 MiB (67108864 bytes)"},
        {dir.file("none.csv"), "cannot read replay file: Could not read \"" + dir.file("none.csv") +
                                   "\": No such file or directory"},
        {dir.file("ok.csv"), ""},
    };
    for (const auto& c : cases) {
        try {
            auto source = ReplaySource::fromFile(c.path);
            EXPECT_EQ(c.message, "") << c.path;
            EXPECT_EQ(source.rows().size(), 1u);
        } catch (const ReplayError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
    }
}

} // namespace
