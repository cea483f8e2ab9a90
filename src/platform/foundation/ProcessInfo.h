#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// Facts about the running process.
class ProcessInfo {
public:
    // A text unique to this call in this process and to this process on the device: a new UUID
    // text, the process id and a per-process sequence number ("<UUID>-<pid>-<16 hex digits>").
    static std::string globallyUniqueString();

    // Whether a debugger (any tracer) is attached to the process now, as the kernel reports it
    // (the tracer's process id in /proc/self/status). The kernel always answers for the
    // process itself, so an unreadable answer throws InternalInconsistencyException.
    static bool isBeingTraced();
    // The "TracerPid" of a process status text; nullopt when the text has no readable one.
    static std::optional<long> tracerPidFromStatus(std::string_view status);
};

} // namespace quillet
