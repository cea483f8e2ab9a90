/*
 * Turns each SandboxRecord into one JSON object and appends it as a line to a file that stays open
 * for the log's lifetime. record builds and serialises the entry without the lock, then holds
 * mutex_ only to write, add the newline and flush, so lines from concurrent connection threads
 * never interleave.
 */
#include "sandbox/RequestLog.h"

#include "sandbox/SandboxServer.h"
#include "json/BCFCJSONSerializer.h"

#include <stdexcept>

namespace quillet::sandbox {

RequestLog::RequestLog(std::string path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "a");
    if (!file_) throw std::runtime_error("cannot open the sandbox request log " + path_);
}

RequestLog::~RequestLog() {
    std::fclose(file_);
}

void RequestLog::record(const SandboxRecord& record, WallTime time) {
    Dictionary parameters;
    for (const auto& [key, value] : record.parameters)
        if (!parameters.contains(key)) parameters.append(key, Value(value));
    Array problems;
    for (const std::string& problem : record.problems)
        problems.emplace_back(problem);
    Dictionary entry{{"time", Value(secondsSince1970(time))},
                     {"server", Value(record.server)},
                     {"method", Value(record.method)},
                     {"path", Value(record.path)},
                     {"parameters", Value(std::move(parameters))}};
    if (record.body) entry.append("body", *record.body);
    if (record.profileMatches) entry.append("profile_matches", Value(*record.profileMatches));
    entry.append("verified", Value(record.verified()));
    entry.append("problems", Value(std::move(problems)));
    entry.append("answer", Value(record.answer));
    auto json =
        BCFCJSONSerializer::serializer().serializeObjectError(Value(std::move(entry)), nullptr);
    // A record that cannot be serialised is left out of the log, and no error is raised.
    if (!json) return;
    std::lock_guard lock(mutex_);
    std::fwrite(json->data(), 1, json->size(), file_);
    std::fputc('\n', file_);
    std::fflush(file_);
}

} // namespace quillet::sandbox
