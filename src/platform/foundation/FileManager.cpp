/*
 * Wraps POSIX and std::filesystem calls in Expected results whose errors carry a Cocoa-style code
 * and the system's message for the path. Writes go to a temporary file opened with O_EXCL in the
 * target's folder, which is fsynced and then renamed into place; the clean-up of leftovers looks
 * for the same name prefix. Moving a file aside uses a rename that refuses to replace, stamped
 * from the main run loop's wall clock.
 */
#include "platform/foundation/FileManager.h"

#include "platform/foundation/RunLoop.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace quillet {

namespace {
constexpr const char* kDomain = "NSCocoaErrorDomain";

// Gives a message such as: Could not read "/a/b": No such file or directory.
Error fileError(int code, const std::string& what, const std::string& path, int err) {
    return Error::make(kDomain, code, what + " \"" + path + "\": " + std::strerror(err));
}

// Loops because write may take only part of the bytes; a signal interruption is retried, and any
// other failure leaves errno set for the caller.
bool writeAll(int fd, std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string parentOf(const std::string& path) {
    auto parent = std::filesystem::path(path).parent_path().string();
    // A bare file name has no parent part, so its folder is the working directory.
    return parent.empty() ? "." : parent;
}

// The name of every temporary file an atomic write of `path` makes starts with this; the
// clean-up of what a crash left behind looks for exactly this.
std::string temporaryNamePrefix(const std::string& path) {
    return "." + std::filesystem::path(path).filename().string() + ".tmp-";
}

// Renames `from` to `to` unless `to` exists; EEXIST when it does.
bool renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS means the flag or call is unsupported; any other errno, EEXIST included, is
    // the real answer.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails just as safely when `to` exists.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}
} // namespace

bool FileManager::fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Expected<void> FileManager::copyItem(const std::string& from, const std::string& to) {
    // Checked first so an existing destination fails before the source is read; the O_EXCL open
    // below still refuses a file that appears in between.
    if (fileExists(to)) return fileError(516, "Could not copy to", to, EEXIST);
    auto bytes = readFile(from);
    if (!bytes) return bytes.error();
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fileError(513, "Could not copy to", to, errno);
    bool ok = writeAll(fd, *bytes) && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok) {
        ::unlink(to.c_str());
        return fileError(640, "Could not copy to", to, err);
    }
    return {};
}

Expected<void> FileManager::moveItem(const std::string& from, const std::string& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        return fileError(512, "Could not move", from, errno);
    return {};
}

Expected<std::string> FileManager::moveAsideAsCorrupt(const std::string& path) {
    auto seconds =
        static_cast<std::time_t>(std::floor(secondsSince1970(RunLoop::main().wallNow())));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string base = path + ".corrupt-" + stamp;
    // A second rescue within the same second gets the next free number.
    for (int n = 1; n <= 1000; ++n) {
        std::string aside = n == 1 ? base : base + "-" + std::to_string(n);
        if (renameWithoutReplacing(path, aside)) return aside;
        // Only a taken name moves on to the next number; after 1000 taken names, or on any other
        // failure, the last errno is reported.
        if (errno != EEXIST) break;
    }
    return fileError(512, "Could not move", path, errno);
}

Expected<void> FileManager::removeItem(const std::string& path) {
    std::error_code ec;
    // remove_all answers how many entries it removed, so a missing path, which removes nothing, is
    // reported as ENOENT.
    if (std::filesystem::remove_all(path, ec) == 0 || ec)
        return fileError(4, "Could not remove", path, ec ? ec.value() : ENOENT);
    return {};
}

Expected<void> FileManager::createDirectories(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return fileError(513, "Could not create directory", path, ec.value());
    return {};
}

Expected<void> FileManager::writeAtomically(const std::string& path, std::string_view bytes) {
    return writeAtomically(path, {bytes});
}

Expected<void> FileManager::writeAtomically(const std::string& path,
                                            std::initializer_list<std::string_view> pieces) {
    // One generator per thread, seeded once, so concurrent writers share no state; 16 hex digits
    // make a clash unlikely, and O_EXCL turns one into an error instead of a shared file.
    static thread_local std::mt19937_64 random{std::random_device{}()};
    std::string dir = parentOf(path);
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
    std::string temp = dir + "/" + temporaryNamePrefix(path) + suffix;
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fileError(513, "Could not write", path, errno);
    bool ok = true;
    // && skips the remaining pieces after the first failed write, keeping that write's errno.
    for (auto piece : pieces)
        ok = ok && writeAll(fd, piece);
    ok = ok && ::fsync(fd) == 0;
    int err = errno;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        // When the writes succeeded, the failure is the rename's, so its errno replaces the one
        // saved before close.
        if (ok) err = errno;
        ::unlink(temp.c_str());
        return fileError(640, "Could not write", path, err);
    }
    // Make the rename itself durable.
    int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened skips this fsync without failing the write, whose rename has
    // already happened.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

void FileManager::removeLeftoverTemporaryFiles(const std::string& path) {
    std::string prefix = temporaryNamePrefix(path);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(parentOf(path), ec)) {
        // rfind at 0 is a prefix test: for "data.plist" it matches every ".data.plist.tmp-" name
        // in that folder. Errors while listing or removing are ignored.
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), ec);
    }
}

Expected<std::string> FileManager::readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // A missing file gets kNoSuchFileError; any other open failure gets 257.
    if (fd < 0)
        return fileError(errno == ENOENT ? kNoSuchFileError : 257, "Could not read", path, errno);
    std::string out;
    struct stat st;
    // The size only sets the reservation; reading goes on until read returns 0, so a file whose
    // size changes meanwhile is still read to its end.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return fileError(256, "Could not read", path, err);
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

std::optional<WallTime> FileManager::creationDate(const std::string& path) {
    struct statx stx;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_CTIME, &stx) != 0)
        return std::nullopt;
    // statx reports in stx_mask which fields it filled; without a birth time, the last status
    // change stands in.
    const statx_timestamp& t = stx.stx_mask & STATX_BTIME ? stx.stx_btime : stx.stx_ctime;
    return wallTimeSince1970(static_cast<double>(t.tv_sec) + t.tv_nsec / 1e9);
}

std::string FileManager::joinPath(std::string_view directory, std::string_view component) {
    std::string out(directory);
    // Adds a separator only when needed: ("a", "b") and ("a/", "b") both give "a/b", and an empty
    // folder gives "b".
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out += component;
    return out;
}

} // namespace quillet
