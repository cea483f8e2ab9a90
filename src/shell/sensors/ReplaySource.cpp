/*
 * Loads a "t,x,y,z" text file of magnetometer samples and plays it back in a loop. open checks and
 * opens the path, read pulls its bytes under a size limit, and fromText parses and validates the
 * rows and works out the loop period. sample then hands out the rows in order, and nextReadingTime
 * reports when the next one is due, counted from the first row's time across loops.
 */
#include "shell/sensors/ReplaySource.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillet {

namespace {
bool parseNumber(std::string_view text, double& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    if (text.empty()) return false;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    // The whole trimmed field must parse, and the result must be finite. "12abc", "inf" and "nan"
    // are rejected.
    return ec == std::errc() && p == text.data() + text.size() && std::isfinite(out);
}

// Always yields at least one field. Empty fields are kept, so "1,,2" gives three fields and a
// trailing comma gives an empty last field, which parseNumber then rejects.
std::vector<std::string_view> splitCommas(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    while (true) {
        std::size_t comma = line.find(',', start);
        fields.push_back(
            line.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return fields;
}

[[noreturn]] void cannotRead(const std::string& what) {
    throw ReplayError("cannot read replay file: " + what);
}

void checkSize(std::uint64_t size, const std::string& path) {
    if (size > ReplaySource::kMaxFileSize)
        cannotRead("\"" + path + "\" is larger than the limit of 64 MiB (" +
                   std::to_string(ReplaySource::kMaxFileSize) + " bytes)");
}

void checkKindAndSize(const struct stat& info, const std::string& path) {
    if (!S_ISREG(info.st_mode)) cannotRead("\"" + path + "\" is not a regular file");
    checkSize(static_cast<std::uint64_t>(info.st_size), path);
}
} // namespace

// Leaves the moved-from fd at -1 so that its destructor closes nothing.
ReplaySource::File::File(File&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

ReplaySource::File::~File() {
    if (fd_ >= 0) ::close(fd_);
}

ReplaySource::File ReplaySource::open(const std::string& path) {
    // Looked at before it is opened: opening a FIFO waits for a writer, and opening a device
    // may do something.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        cannotRead("Could not read \"" + path + "\": " + std::strerror(errno));
    checkKindAndSize(info, path);
    // O_NONBLOCK keeps the open from waiting. O_NOCTTY stops a terminal from becoming the
    // controlling one.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) cannotRead("Could not read \"" + path + "\": " + std::strerror(errno));
    File file(fd, path);
    // The path may have been replaced in between; what counts is what was opened.
    if (::fstat(fd, &info) != 0)
        cannotRead("Could not read \"" + path + "\": " + std::strerror(errno));
    checkKindAndSize(info, path);
    return file;
}

ReplaySource ReplaySource::read(File file) {
    // A file that grew since it was opened is read only up to one byte past the limit.
    std::string text;
    char buffer[65536];
    while (true) {
        // An interrupted read is retried. Any other error throws, and 0 marks the end of the file.
        ssize_t n = ::read(file.fd_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) cannotRead("Could not read \"" + file.path_ + "\": " + std::strerror(errno));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        checkSize(text.size(), file.path_);
    }
    return fromText(text, file.path_);
}

ReplaySource ReplaySource::fromText(const std::string& text, const std::string& name) {
    ReplaySource source;
    source.name_ = name;
    std::string_view rest = text;
    int lineNumber = 0;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        ++lineNumber;
        std::string_view trimmed = line;
        while (!trimmed.empty() && (trimmed.back() == '\r' || trimmed.back() == ' '))
            trimmed.remove_suffix(1);
        // Blank lines and lines starting with '#' are skipped, but they still count toward line
        // numbers in error messages.
        if (trimmed.empty() || trimmed.front() == '#') continue;
        auto fields = splitCommas(trimmed);
        double v[4];
        bool ok = fields.size() == 4;
        for (std::size_t i = 0; ok && i < 4; ++i)
            ok = parseNumber(fields[i], v[i]);
        if (!ok) {
            // Only the very first line, and only if it contains no digit at all, is taken as a
            // header. "t,x,y,z" passes, but "t1,x,y,z" throws.
            if (source.rows_.empty() && lineNumber == 1 &&
                trimmed.find_first_of("0123456789") == std::string_view::npos)
                continue; // column names
            throw ReplayError(name + ":" + std::to_string(lineNumber) +
                              ": expected \"t,x,y,z\" with four numbers, got \"" +
                              std::string(trimmed.substr(0, 60)) + "\"");
        }
        for (int axis = 1; axis < 4; ++axis) {
            if (std::fabs(v[axis]) > kMagnetometerRange) {
                throw ReplayError(
                    name + ":" + std::to_string(lineNumber) + ": component " +
                    std::string(fields[static_cast<std::size_t>(axis)]) +
                    " µT is beyond what a magnetometer reports (±10 T, ±10000000 µT)");
            }
        }
        // Equal times are allowed; only a decrease is rejected.
        if (!source.rows_.empty() && v[0] < source.rows_.back().t) {
            throw ReplayError(name + ":" + std::to_string(lineNumber) + ": time goes backwards (" +
                              std::string(fields[0]) + ")");
        }
        source.rows_.push_back({v[0], {v[1], v[2], v[3]}});
    }
    if (source.rows_.empty()) throw ReplayError(name + ": no samples in replay file");
    const auto& rows = source.rows_;
    // The loop restarts one last step after the final row. For example, times 0, 10 and 20 give a
    // step of 10 and a period of 30. A single row gives a period of 0.
    double step = rows.size() >= 2 ? rows.back().t - rows[rows.size() - 2].t : 0;
    source.period_ = rows.back().t - rows.front().t + step;
    return source;
}

std::optional<FieldSample> ReplaySource::sample(MonotonicTime) {
    // Never empty: fromText throws on a file with no samples. The time argument is ignored, so
    // each call simply takes the next row.
    FieldSample field = rows_[next_].field;
    if (++next_ == rows_.size()) {
        next_ = 0;
        ++loops_;
    }
    return field;
}

std::optional<Duration> ReplaySource::nextReadingTime() const {
    // A zero period (a single row) has no schedule.
    if (period_ <= 0) return std::nullopt;
    // After sampling 4 of the rows 0, 10 and 20 (period 30), loops_ is 1 and next_ is 1, so the
    // result is 30 + 10 − 0 = 40.
    return Duration(static_cast<double>(loops_) * period_ + rows_[next_].t - rows_.front().t);
}

} // namespace quillet
