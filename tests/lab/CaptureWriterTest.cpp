// Raw captures written at the sensor's rate and read back by the device's replay source.
#include "lab/CaptureWriter.h"
#include "geomag/EarthFieldModel.h"
#include "lab/FieldAnomaly.h"
#include "lab/FieldStatistics.h"
#include "shell/sensors/ReplaySource.h"
#include "support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>

namespace quillet {
namespace {

using testing::readTextFile;
using testing::TempDirectory;

// One reading as the tests feed it: three field components and a monotonic time in seconds.
struct Sample {
    double x, y, z, time;
};

// Builds a MonotonicTime from a plain count of seconds, so cases can give times as doubles.
MonotonicTime at(double seconds) {
    return MonotonicTime(Duration(seconds));
}

// The writer's file-size cap and component bound must equal the replay source's file cap and the
// magnetometer range, so anything the writer accepts the replay can read back.
TEST(CaptureWriter, ItsLimitsAreTheReplays) {
    EXPECT_EQ(CaptureWriter::kMaxFileSize, ReplaySource::kMaxFileSize);
    EXPECT_EQ(CaptureWriter::kMaxComponent, kMagnetometerRange);
}

// These values need full precision to survive a text round trip: 0.1 + 0.2, thirds, sevenths, a
// signed zero and values at ±1e7. Each must come back exactly, so the writer must print every
// double in a form that reads back to the same bits.
TEST(CaptureWriter, ReplaysEverySampleExactlyAtItsTime) {
    TempDirectory home;
    const Sample samples[] = {
        {19.562, 0.438, 45.07, 5000.0},
        {0.1 + 0.2, -1e-7, 48.123456789012345, 5000.01},
        {-9999999.5, 1e7, -1e7, 5000.02},
        {1.0 / 3.0, 2.0 / 3.0, -0.0, 5000.02}, // two samples at one time
        {0, 0, 0, 5000.0 + 1.0 / 7.0},
    };
    // value_or(nullptr) turns a failed create into a null pointer, which ASSERT_TRUE then catches.
    auto capture = CaptureWriter::create(home.file("capture.csv")).value_or(nullptr);
    ASSERT_TRUE(capture);
    for (const auto& s : samples)
        EXPECT_EQ(capture->append(s.x, s.y, s.z, at(s.time)), CaptureWriter::Append::Written);
    // close must succeed and leave the state at Closed, and samples() counts only the five that
    // were written.
    EXPECT_TRUE(capture->close());
    EXPECT_EQ(capture->state(), CaptureWriter::Append::Closed);
    EXPECT_EQ(capture->samples(), 5u);

    std::string text = readTextFile(home.file("capture.csv"));
    EXPECT_EQ(text.substr(0, 8), "t,x,y,z\n");
    // size() reports the bytes written, which must equal the file's length on disk.
    EXPECT_EQ(text.size(), capture->size());
    struct stat info {};
    ASSERT_EQ(::stat(home.file("capture.csv").c_str(), &info), 0);
    // The capture is created readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto replay = ReplaySource::fromFile(home.file("capture.csv"));
    ASSERT_EQ(replay.rows().size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const auto& row = replay.rows()[i];
        // Replay times are offsets from the first row, so row i's t is its capture time less
        // 5000.0. EXPECT_EQ demands the same double that this subtraction gives.
        EXPECT_EQ(row.t, samples[i].time - samples[0].time);
        EXPECT_EQ(row.field.x, samples[i].x);
        EXPECT_EQ(row.field.y, samples[i].y);
        EXPECT_EQ(row.field.z, samples[i].z);
    }
}

TEST(CaptureWriter, LeavesOutSamplesTheReplayWouldRefuse) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TempDirectory home;
    auto capture = CaptureWriter::create(home.file("c.csv")).value_or(nullptr);
    ASSERT_TRUE(capture);
    struct Case {
        Sample sample;
        CaptureWriter::Append result;
    };
    // Each case is a sample and the result append must give. A non-finite component, a component
    // just past the 1e7 the previous test writes, a non-finite time, or a time earlier than the
    // last written one is Skipped. An equal time is Written.
    const Case cases[] = {
        {{1, 2, 3, 10.0}, CaptureWriter::Append::Written},
        {{nan, 2, 3, 10.1}, CaptureWriter::Append::Skipped},
        {{1, -inf, 3, 10.1}, CaptureWriter::Append::Skipped},
        {{1, 2, 1e7 + 1, 10.1}, CaptureWriter::Append::Skipped},
        {{1, 2, 3, nan}, CaptureWriter::Append::Skipped},
        {{4, 5, 6, 10.2}, CaptureWriter::Append::Written},
        {{7, 8, 9, 10.15}, CaptureWriter::Append::Skipped}, // before the one written last
        {{7, 8, 9, 10.2}, CaptureWriter::Append::Written},
    };
    for (const auto& c : cases)
        EXPECT_EQ(capture->append(c.sample.x, c.sample.y, c.sample.z, at(c.sample.time)), c.result)
            << c.sample.x << "," << c.sample.y << "," << c.sample.z << " at " << c.sample.time;
    // Five of the eight are Skipped, and skipped() counts exactly those refusals.
    EXPECT_EQ(capture->skipped(), 5u);
    ASSERT_TRUE(capture->close());
    // After close, append answers Closed and writes nothing.
    EXPECT_EQ(capture->append(1, 1, 1, at(11)), CaptureWriter::Append::Closed);
    auto replay = ReplaySource::fromFile(home.file("c.csv"));
    // The three Written rows remain. The last is {7, 8, 9} at 10.2, which shows that a time equal
    // to the previous one is kept.
    ASSERT_EQ(replay.rows().size(), 3u);
    EXPECT_EQ(replay.rows()[2].field.x, 7);
}

TEST(CaptureWriter, StopsAtItsSizeLimitWithWholeLines) {
    TempDirectory home;
    // A 100-byte cap in place of the default kMaxFileSize.
    auto capture = CaptureWriter::create(home.file("c.csv"), 100).value_or(nullptr);
    ASSERT_TRUE(capture);
    // "t,x,y,z\n" is 8 bytes, "0,10,20,30\n" 11, "0.5,10,20,30\n" 13, "1,10,20,30\n" 11 ...
    EXPECT_EQ(capture->append(10, 20, 30, at(0)), CaptureWriter::Append::Written);
    // written counts the samples accepted so far. Sample n is at n × 0.5 s, so times alternate
    // between whole and half seconds, with lines of 11 and 13 bytes.
    int written = 1;
    CaptureWriter::Append result;
    // Appends until the result is anything but Written.
    while ((result = capture->append(10, 20, 30, at(written * 0.5))) ==
           CaptureWriter::Append::Written)
        ++written;
    EXPECT_EQ(result, CaptureWriter::Append::Full);
    EXPECT_EQ(written, 7); // 8 + 4 × 11 + 3 × 13 = 91; "3.5,10,20,30\n" would make 104
    // Once Full, the writer keeps answering Full.
    EXPECT_EQ(capture->append(10, 20, 30, at(99)), CaptureWriter::Append::Full);
    EXPECT_TRUE(capture->close());
    // close succeeds on a full writer, yet the state stays Full rather than becoming Closed as in
    // the first test.
    EXPECT_EQ(capture->state(), CaptureWriter::Append::Full);
    std::string text = readTextFile(home.file("c.csv"));
    // The file holds exactly the 91 bytes of whole lines, and nothing of the refused line.
    EXPECT_EQ(text.size(), 91u);
    EXPECT_EQ(ReplaySource::fromFile(home.file("c.csv")).rows().size(), 7u);
}

// The process may write files up to `bytes` long while it lives; writes past it fail as on a
// full disk (EFBIG, with SIGXFSZ ignored).
class FileSizeLimit {
public:
    // Saves the current RLIMIT_FSIZE and SIGXFSZ handler, then ignores the signal so an over-limit
    // write returns EFBIG instead of ending the process. It lowers only the soft limit and keeps
    // the hard one.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Puts back the saved limit and handler, so code after the scope writes without the cap.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    // The file-size limit in force before construction, restored by the destructor.
    rlimit previous_{};
    // The SIGXFSZ handler that std::signal returned, reinstated by the destructor.
    void (*oldHandler_)(int);
};

TEST(CaptureWriter, AWriteThatFailsPartWayLeavesOnlyWholeLines) {
    TempDirectory home;
    auto capture = CaptureWriter::create(home.file("c.csv")).value_or(nullptr);
    ASSERT_TRUE(capture);
    // Starts at Written so that the loop runs at least once.
    CaptureWriter::Append result = CaptureWriter::Append::Written;
    std::uint64_t appended = 0;
    {
        // The second block of about 64 KiB crosses the limit within a line.
        FileSizeLimit limit(100'000);
        // Stops at the first result other than Written, or after 100000 appends as a bound.
        while (result == CaptureWriter::Append::Written && appended < 100'000) {
            // Times rise in 0.01 s steps, so no sample is Skipped for its time.
            result = capture->append(19.5621, 0.4378, -45.0699, at(appended * 0.01));
            ++appended;
        }
    }
    // The limit is lifted when `limit` leaves scope, before these checks. The result must be
    // Failed, not Full, because the writer's own cap was never reached.
    ASSERT_EQ(result, CaptureWriter::Append::Failed);
    EXPECT_EQ(capture->state(), CaptureWriter::Append::Failed);
    // The error's message must name the capture's path.
    EXPECT_NE(capture->error().message().find(home.file("c.csv")), std::string::npos)
        << capture->error().message();
    // close after a failed write reports false.
    EXPECT_FALSE(capture->close());

    std::string text = readTextFile(home.file("c.csv"));
    // Every whole line up to the limit is kept; only the one cut short is gone.
    EXPECT_GT(text.size(), 100'000u - 64); // a line is under 64 bytes
    EXPECT_LE(text.size(), 100'000u);
    // The file ends on a newline, so no partial line is left after the last whole one, and the
    // writer's size() agrees with the disk.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.size(), capture->size());
    auto replay = ReplaySource::fromFile(home.file("c.csv"));
    // Well over a thousand rows survive, and the last one parses whole with the written z.
    EXPECT_GT(replay.rows().size(), 1000u);
    EXPECT_EQ(replay.rows().back().field.z, -45.0699);
}

// create fails, naming the path, when the parent folder does not exist and when the path is a
// folder.
TEST(CaptureWriter, ReportsAFileItCannotCreate) {
    TempDirectory home;
    auto missing = CaptureWriter::create(home.file("missing/c.csv"));
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message().find("missing/c.csv"), std::string::npos)
        << missing.error().message();
    EXPECT_FALSE(CaptureWriter::create(home.path())); // a folder
}

// The statistics and the anomaly of a trace with known numbers, captured, then replayed as the
// device plays it: one reading after another.
TEST(CaptureWriter, StatisticsAndAnomalyOfAReplayedTrace) {
    TempDirectory home;
    {
        // The writer lives in an inner scope, so it is gone before the replay reads the file.
        auto capture = CaptureWriter::create(home.file("trace.csv")).value_or(nullptr);
        ASSERT_TRUE(capture);
        // At 10 Hz: Earth's field at Greenwich as a level phone pointing north sees it (x north,
        // z down), then a magnet coming closer along x, then gone.
        const double extraX[] = {0, 0, 0, 0, 10, 20, 40, 80, 40, 0};
        // Ten samples 0.1 s apart from t = 200. The x extras sum to 190, so the mean x is 19.57 +
        // 19.
        for (int i = 0; i < 10; ++i)
            capture->append(19.57 + extraX[i], 0.44, 45.07, at(200.0 + i * 0.1));
        ASSERT_TRUE(capture->close());
    }
    auto replay = ReplaySource::fromFile(home.file("trace.csv"));
    FieldStatistics stats;
    // Replay times are offsets, so they are added to an unrelated clock start of 7000. This shows
    // that the capture's own 200 s does not carry over.
    const double start = 7000.0; // the device's own monotonic clock
    for (std::size_t i = 0; i < replay.rows().size(); ++i) {
        // Takes the offset at which the next reading is due and samples the replay at exactly that
        // moment, one row per pass as the device does.
        Duration due = *replay.nextReadingTime();
        auto field = replay.sample(at(start) + due);
        stats.add(field->x, field->y, field->z, at(start) + due);
    }
    EXPECT_EQ(stats.count(), 10u);
    // Ten samples over 0.9 s give 9 intervals / 0.9 s = 10 Hz.
    EXPECT_NEAR(*stats.rate(), 10.0, 1e-9);
    EXPECT_NEAR(*stats.x().mean(), 19.57 + 19.0, 1e-9);
    // The extras' deviations from 19 are -19 five times, -9, 1, 21 twice and 61. Their squares sum
    // to 1805 + 81 + 1 + 882 + 3721 = 6490, over n − 1 = 9.
    EXPECT_NEAR(*stats.x().standardDeviation(), std::sqrt(6490.0 / 9.0), 1e-9);
    EXPECT_DOUBLE_EQ(*stats.y().minimum(), 0.44);
    EXPECT_DOUBLE_EQ(*stats.z().maximum(), 45.07);
    // The magnitude with no magnet near, the smallest in the trace.
    double earth = std::sqrt(19.57 * 19.57 + 0.44 * 0.44 + 45.07 * 45.07);
    EXPECT_NEAR(*stats.magnitude().minimum(), earth, 1e-9);
    ASSERT_TRUE(stats.peak());
    // The peak is the sample with the extra 80, x = 99.57, at index 7 and so 0.7 s after the
    // start.
    double peak = std::sqrt(99.57 * 99.57 + 0.44 * 0.44 + 45.07 * 45.07);
    EXPECT_NEAR(stats.peak()->magnitude, peak, 1e-9);
    EXPECT_NEAR((stats.peak()->time - at(start)).count(), 0.7, 1e-9);

    // WMM2025 at Greenwich at height 0, at the instant LocalDateTimeTest gives for 2026-12-15
    // 12:00 UTC.
    auto expected = EarthFieldModel::wmm2025().fieldAt({51.476852, -0.0005, 0}, Date{1797336000});
    ASSERT_TRUE(expected);
    auto calm = compareWithEarthField(*stats.magnitude().minimum(), expected->total);
    ASSERT_TRUE(calm);
    // The calm magnitude is within 5 µT of the model's total, so its band is Near.
    EXPECT_EQ(calm->band, AnomalyBand::Near);
    EXPECT_NEAR(calm->difference, earth - expected->total, 1e-12);
    auto atPeak = compareWithEarthField(stats.peak()->magnitude, expected->total);
    ASSERT_TRUE(atPeak);
    // The peak is about 109.3 µT, some 60 µT above the model's 49.134, which the hint states as
    // "about 60 µT".
    EXPECT_NEAR(atPeak->difference, peak - 49.134, 0.001);
    EXPECT_EQ(anomalyHint(*atPeak),
              "about 60 µT above Earth's field here: a magnet or steel is near");
}

} // namespace
} // namespace quillet
