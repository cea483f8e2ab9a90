#pragma once

#include <cstdarg>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace quillet {

// The developer log. Each message becomes one line on stderr with the time, the process name
// and pid ("2026-12-12 13:28:24.123 quillet[4242] message"); the newest lines are also kept in
// memory for the screen. Safe from any thread.
class Log {
public:
    static Log& shared();

    void write(const std::string& message);
    // Lines kept in memory, oldest first.
    std::vector<std::string> recentLines() const;
    // Total lines written since start (lets a reader ask only for what is new).
    std::uint64_t lineCount() const;
    void setEchoToStderr(bool echo);
    // Called with each new formatted line (on the writing thread).
    void setListener(std::function<void(const std::string&)> listener);
    // As at the start of the process: no lines, echoed to stderr, no listener.
    void reset();

    static constexpr std::size_t kKeptLines = 500;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> lines_;
    std::uint64_t count_ = 0;
    bool echo_ = true;
    std::function<void(const std::string&)> listener_;
};

// printf-style convenience: logLine("Jovex connect %s", "Failed").
void logLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void logMessage(const std::string& message);

} // namespace quillet
