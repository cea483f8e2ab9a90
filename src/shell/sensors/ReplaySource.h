#pragma once

#include "platform/location/MagnetometerSource.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillet {

// Thrown when a trace cannot be read; the message names the file and, for a bad line, its
// number.
class ReplayError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plays back a recorded trace of CSV lines "t,x,y,z" (seconds, µT), looping. A first line of
// column names, blank lines and lines starting with '#' are skipped. Every row is handed out,
// in order, at its own time (see MagnetometerSource::nextReadingTime); a trace without spacing
// (one row, or all rows at one time) is handed out one row per sensor reading.
class ReplaySource final : public MagnetometerSource {
public:
    // The largest trace file read: 64 MiB.
    static constexpr std::uint64_t kMaxFileSize = 64ull << 20;

    // A trace file opened for reading: a regular file of at most kMaxFileSize bytes.
    class File {
    public:
        File(File&& other) noexcept;
        File& operator=(File&&) = delete;
        ~File();
        const std::string& path() const { return path_; }

    private:
        friend class ReplaySource;
        File(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
        int fd_;
        std::string path_;
    };

    // Opens a trace without reading it, so that it is quick enough for the main thread:
    // refuses anything but a regular file (a FIFO, a device) and files over kMaxFileSize.
    // Throws ReplayError.
    static File open(const std::string& path);
    // Reads and parses an opened trace; a big one takes a while. Throws ReplayError.
    static ReplaySource read(File file);
    static ReplaySource fromFile(const std::string& path) { return read(open(path)); }
    // Refuses bad lines, times that go backwards and components beyond kMagnetometerRange.
    static ReplaySource fromText(const std::string& text, const std::string& name);

    // The next row of the trace (the time is not used).
    std::optional<FieldSample> sample(MonotonicTime time) override;
    std::string description() const override { return "replay:" + name_; }
    std::optional<Duration> nextReadingTime() const override;

    struct Row {
        double t;
        FieldSample field;
    };
    const std::vector<Row>& rows() const { return rows_; }
    // Length of one loop: the last time plus one step (the trace's last spacing).
    double period() const { return period_; }

private:
    std::string name_;
    std::vector<Row> rows_;
    double period_ = 0;
    std::size_t next_ = 0;    // the row the next sample hands out
    std::uint64_t loops_ = 0; // loops played so far
};

} // namespace quillet
