/*
 * Builds identifier strings from a fresh UUID, the pid and an atomic per-process counter. It also
 * reads the TracerPid field from /proc/self/status to tell whether the process is traced, with the
 * field parsing kept as a separate pure function.
 */
#include "platform/foundation/ProcessInfo.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/UUID.h"

#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace quillet {

std::string ProcessInfo::globallyUniqueString() {
    static std::atomic<std::uint64_t> sequence{0};
    char tail[48];
    // The counter is pre-incremented, so the first call in pid 4242 ends in
    // "-4242-0000000000000001".
    std::snprintf(tail, sizeof tail, "-%d-%016llX", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(++sequence));
    return UUID::createString() + tail;
}

bool ProcessInfo::isBeingTraced() {
    Expected<std::string> status = FileManager::readFile("/proc/self/status");
    std::optional<long> tracer = status ? tracerPidFromStatus(*status) : std::nullopt;
    if (!tracer)
        throw InternalInconsistencyException("the process status names no tracer of the process");
    return *tracer != 0;
}

std::optional<long> ProcessInfo::tracerPidFromStatus(std::string_view status) {
    constexpr std::string_view kKey = "TracerPid:";
    for (std::size_t start = 0; start < status.size();) {
        std::size_t end = status.find('\n', start);
        if (end == std::string_view::npos) end = status.size();
        std::string_view line = status.substr(start, end - start);
        start = end + 1;
        // The first line that starts exactly with the key decides. Its value must be only digits
        // after spaces or tabs: "TracerPid:\t0" gives 0, while "-1" or a trailing "\r" gives
        // nullopt.
        if (!line.starts_with(kKey)) continue;
        line.remove_prefix(kKey.size());
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        long pid = 0;
        auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), pid);
        if (error != std::errc() || rest != line.data() + line.size() || pid < 0)
            return std::nullopt;
        return pid;
    }
    return std::nullopt;
}

} // namespace quillet
