#include "platform/foundation/ProcessInfo.h"

#include "platform/foundation/UUID.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <unistd.h>

namespace quillet {

std::string ProcessInfo::globallyUniqueString() {
    static std::atomic<std::uint64_t> sequence{0};
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%d-%016llX", static_cast<int>(getpid()),
                  static_cast<unsigned long long>(++sequence));
    return UUID::createString() + tail;
}

} // namespace quillet
