#pragma once

#include "lab/FieldStatistics.h"
#include "platform/foundation/Expected.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quillet {

// Records every sensor sample to a CSV file that the device replays (`--sensor replay:FILE`):
// a line "t,x,y,z" of column names, then one line per sample with the seconds since the first
// sample and the components in µT, each number written so that it reads back exactly.
//
// The file stays replayable whatever happens: only whole lines reach it (a line cut short by a
// full disk is taken back), a sample the replay would refuse (a component that is not a finite
// number or passes ±10 T, a time before the previous sample's) is left out and counted, and the
// capture stops at the replay's size limit. Lines are buffered and written in blocks of about
// 64 KiB, so a capture at a high rate costs little; flush() or close() writes what is pending.
// Not thread-safe: one thread appends and closes.
class CaptureWriter {
public:
    // The largest file the replay reads: 64 MiB.
    static constexpr std::uint64_t kMaxFileSize = 64ull << 20;
    // The largest component a magnetometer reports and the replay accepts, in µT (±10 T).
    static constexpr double kMaxComponent = 1e7;

    // Creates (or truncates) the file, readable and writable by the user alone, and writes the
    // column names; an error naming the file when it cannot be created.
    static Expected<std::unique_ptr<CaptureWriter>>
    create(const std::string& path, std::uint64_t maxFileSize = kMaxFileSize);
    ~CaptureWriter(); // closes, as close()

    enum class Append {
        Written, // the sample is in the capture (perhaps still buffered)
        Skipped, // left out: not replayable (see above); the capture goes on
        Full,    // the capture has reached its size limit and ended; nothing more is written
        Failed,  // a write failed (see error()); the capture ended, what it holds is whole
        Closed,  // close() was called before
    };
    // `time` is the sample's time on the platform's monotonic clock.
    Append append(double x, double y, double z, MonotonicTime time);

    // Writes the buffered lines; false when a write failed.
    bool flush();
    // Writes what is buffered, syncs and closes the file; false when any write failed.
    bool close();

    const std::string& path() const { return path_; }
    // Samples appended (Written); after a failed write the file holds fewer.
    std::uint64_t samples() const { return samples_; }
    std::uint64_t skipped() const { return skipped_; }
    // Bytes in the file once everything buffered is written.
    std::uint64_t size() const { return written_ + buffer_.size(); }
    // Written while the capture is open; Full, Failed or Closed once it has ended.
    Append state() const { return state_; }
    // Why the capture failed (state() Failed).
    const Error& error() const { return error_; }

private:
    CaptureWriter(int fd, std::string path, std::uint64_t maxFileSize);
    bool writeBuffer();
    // Writes what is buffered, syncs and ends in `state` (or Failed).
    void finish(Append state);
    void end(Append state);

    int fd_;
    Append state_ = Append::Written;
    std::string path_;
    std::uint64_t maxFileSize_;
    std::string buffer_;
    std::uint64_t written_ = 0; // bytes known to be in the file, whole lines only
    std::uint64_t samples_ = 0, skipped_ = 0;
    MonotonicTime first_, last_;
    Error error_;
};

} // namespace quillet
