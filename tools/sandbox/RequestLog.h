#pragma once

#include "platform/foundation/Time.h"

#include <cstdio>
#include <mutex>
#include <string>

namespace quillet::sandbox {

struct SandboxRecord;

// A JSON-lines file with one object per request a sandbox server received: "time" (seconds
// since 1970), "server", "method", "path", "parameters" (an object, in the order sent), for
// requests with a JSON body "body" (as sent) and, where that body must be a device profile,
// "profile_matches", then "verified", "problems" and "answer". Lines are appended and flushed one
// by one, so the file can be followed while the device runs. Safe from any thread.
class RequestLog {
public:
    // Appends to the file at `path`, creating it; throws std::runtime_error when it cannot.
    explicit RequestLog(std::string path);
    ~RequestLog();
    RequestLog(const RequestLog&) = delete;
    RequestLog& operator=(const RequestLog&) = delete;

    const std::string& path() const { return path_; }
    void record(const SandboxRecord& record, WallTime time);

private:
    std::string path_;
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
};

} // namespace quillet::sandbox
