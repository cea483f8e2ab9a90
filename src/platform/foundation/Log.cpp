/*
 * Formats each message into a stamped line, keeps the newest lines in a bounded list alongside a
 * running total, and can echo each line to stderr and hand it to one listener. One mutex guards
 * all of this state; logMessage and logLine both write through the shared instance, and reset()
 * restores the starting settings.
 */
#include "platform/foundation/Log.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <errno.h>
#include <unistd.h>

namespace quillet {

Log& Log::shared() {
    static Log* log = new Log(); // never destroyed: threads may log during exit
    return *log;
}

void Log::write(const std::string& message) {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t t = system_clock::to_time_t(now);
    // Milliseconds within the current second: a time of 13:28:24.123 gives 123, printed below as
    // three digits.
    int millis =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    std::tm local{};
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::function<void(const std::string&)> listener;
    std::string line;
    {
        std::lock_guard lock(mutex_);
        char head[96];
        std::snprintf(head, sizeof head, "%s.%03d %s[%d] ", stamp, millis,
                      program_invocation_short_name, static_cast<int>(getpid()));
        line = head + message;
        lines_.push_back(line);
        // Push then pop keeps at most kKeptLines lines while count_ keeps counting. After 600
        // writes the list holds the last 500 and lineCount() is 600, so a reader that last saw 590
        // takes the final 10.
        if (lines_.size() > kKeptLines) lines_.pop_front();
        ++count_;
        // Echoing under the lock keeps the stderr lines in the same order as the kept list.
        if (echo_) std::fprintf(stderr, "%s\n", line.c_str());
        listener = listener_;
    }
    // The listener runs outside the lock on a copy, so it may log or replace the listener without
    // deadlocking on the non-recursive mutex.
    if (listener) listener(line);
}

std::vector<std::string> Log::recentLines() const {
    std::lock_guard lock(mutex_);
    return {lines_.begin(), lines_.end()};
}

std::uint64_t Log::lineCount() const {
    std::lock_guard lock(mutex_);
    return count_;
}

void Log::setEchoToStderr(bool echo) {
    std::lock_guard lock(mutex_);
    echo_ = echo;
}

void Log::setListener(std::function<void(const std::string&)> listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Log::reset() {
    std::lock_guard lock(mutex_);
    lines_.clear();
    count_ = 0;
    echo_ = true;
    listener_ = nullptr;
}

void logMessage(const std::string& message) {
    Log::shared().write(message);
}

void logLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The size pass reads a copy, because a va_list cannot be reused once vsnprintf has consumed
    // it; a format error (negative n) logs an empty line.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The size()+1 lets vsnprintf put its terminating NUL in the string's own terminator slot:
    // "%d" with 42 gives n = 2 and a 3-byte write.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    Log::shared().write(text);
}

} // namespace quillet
