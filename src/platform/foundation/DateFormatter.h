#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <string_view>

namespace quillet {

// Formats dates in the device's local time zone with a pattern of the fields yyyy, MM, dd, HH,
// mm and ss; any other character is copied as it stands ("HH:mm:ss", "yyyy-MM-dd").
class DateFormatter {
public:
    explicit DateFormatter(std::string pattern) : pattern_(std::move(pattern)) {}
    std::string format(Date date) const;
    // Appends to `out` without allocating when it has room.
    void formatInto(std::string& out, Date date) const;

private:
    std::string pattern_;
};

} // namespace quillet
