#pragma once

#include <string>

namespace quillet {

// Facts about the running process.
class ProcessInfo {
public:
    // A text unique to this call in this process and to this process on the device: a new UUID
    // text, the process id and a per-process sequence number ("<UUID>-<pid>-<16 hex digits>").
    static std::string globallyUniqueString();
};

} // namespace quillet
