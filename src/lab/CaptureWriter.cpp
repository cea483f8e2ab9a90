/*
 * Writes sensor samples as CSV lines into a string buffer and sends it to the file descriptor in
 * blocks, with state_ tracking the capture's life. create opens the path and accepts only a
 * regular file; append checks and formats each sample, ends the capture as Full when the next line
 * would pass the size limit, and writes the buffer once it reaches a block. finish writes what is
 * left, syncs and passes to end, which closes the descriptor and sets the final state. writeBuffer
 * keeps written_ at the bytes of whole lines in the file, so a failed write can truncate back to a
 * line boundary.
 */
#include "lab/CaptureWriter.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {
constexpr std::string_view kHeader = "t,x,y,z\n";
// The constructor reserves 128 bytes more than this, so one formatted line added to an almost full
// block does not make the buffer grow.
constexpr std::size_t kBlockSize = 64 * 1024;

Error fileError(const std::string& what, const std::string& path, int code) {
    return Error::make("NSPOSIXErrorDomain", code,
                       what + " \"" + path + "\": " + std::strerror(code));
}

bool replayable(double component) {
    return std::isfinite(component) && std::fabs(component) <= CaptureWriter::kMaxComponent;
}
} // namespace

CaptureWriter::CaptureWriter(int fd, std::string path, std::uint64_t maxFileSize)
    : fd_(fd), path_(std::move(path)), maxFileSize_(maxFileSize) {
    buffer_.reserve(kBlockSize + 128);
    buffer_ += kHeader;
}

CaptureWriter::~CaptureWriter() {
    close();
}

Expected<std::unique_ptr<CaptureWriter>> CaptureWriter::create(const std::string& path,
                                                               std::uint64_t maxFileSize) {
    // O_NONBLOCK keeps the open from hanging on a FIFO or device; the S_ISREG check then refuses
    // such a file with EINVAL.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                    0600);
    if (fd < 0) return fileError("Could not create the capture", path, errno);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return fileError("Could not create the capture", path, EINVAL);
    }
    return std::unique_ptr<CaptureWriter>(new CaptureWriter(fd, path, maxFileSize));
}

CaptureWriter::Append CaptureWriter::append(double x, double y, double z, MonotonicTime time) {
    // Once the capture has ended, each call returns its final state (Full, Failed or Closed) and
    // writes nothing.
    if (state_ != Append::Written) return state_;
    if (!replayable(x) || !replayable(y) || !replayable(z) ||
        !std::isfinite(time.time_since_epoch().count()) || (samples_ > 0 && time < last_)) {
        ++skipped_;
        return Append::Skipped;
    }
    if (samples_ == 0) first_ = time;

    char line[128];
    char* at = line;
    char* limit = line + sizeof line;
    // Times are counted from the first written sample, so the first line's t is 0.
    const double values[] = {(time - first_).count(), x, y, z};
    for (double v : values) {
        // to_chars without a format gives the shortest text that reads back to the same double;
        // four such numbers with their separators fit in the 128 bytes.
        at = std::to_chars(at, limit, v).ptr;
        *at++ = ',';
    }
    // The comma after z becomes the newline, e.g. "0.5,12,-3.25,40\n".
    at[-1] = '\n';
    std::size_t length = static_cast<std::size_t>(at - line);

    // size() includes the header and the buffered lines. A line that would pass the limit is
    // dropped and ends the capture as Full, so the file never grows past maxFileSize_.
    if (size() + length > maxFileSize_) {
        finish(Append::Full);
        return state_;
    }
    buffer_.append(line, length);
    last_ = time;
    ++samples_;
    // samples_ has already counted this sample, so after a failed block write the file may hold
    // fewer samples than samples() reports.
    if (buffer_.size() >= kBlockSize && !writeBuffer()) return Append::Failed;
    return Append::Written;
}

bool CaptureWriter::flush() {
    // After Full or Closed there is nothing left to write, so only Failed makes flush return
    // false.
    if (state_ != Append::Written) return state_ != Append::Failed;
    return writeBuffer();
}

bool CaptureWriter::close() {
    if (state_ == Append::Written) finish(Append::Closed);
    return state_ != Append::Failed;
}

void CaptureWriter::finish(Append state) {
    if (!writeBuffer()) return;
    // A failed sync still ends the capture, but as Failed, with the error naming the file.
    if (::fsync(fd_) != 0) {
        error_ = fileError("Could not write the capture", path_, errno);
        end(Append::Failed);
        return;
    }
    end(state);
}

bool CaptureWriter::writeBuffer() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that returns 0 makes no progress and is reported as ENOSPC.
            int code = n < 0 ? errno : ENOSPC;
            // Keeps the whole lines that were written and takes back the part of a line, so
            // the file still ends with a whole one.
            std::size_t lineEnd = done ? buffer_.rfind('\n', done - 1) : std::string::npos;
            // For example, with 30 bytes sent and the last newline among them at index 19,
            // written_ grows by 20 and the file is truncated there.
            if (lineEnd != std::string::npos) written_ += lineEnd + 1;
            // If the truncation itself fails, the message warns that the last line is cut short.
            bool trimmed = ::ftruncate(fd_, static_cast<off_t>(written_)) == 0;
            error_ = fileError(trimmed ? "Could not write the capture"
                                       : "Could not write the capture (its last line is cut short)",
                               path_, code);
            end(Append::Failed);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    written_ += buffer_.size();
    buffer_.clear();
    return true;
}

void CaptureWriter::end(Append state) {
    // fd_ is set to -1 so that a later call never closes the descriptor a second time.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
    state_ = state;
}

} // namespace quillet
