#pragma once

#include "platform/foundation/Value.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

// A wall-clock date and time as the reading log writes it ("yyyy-MM-dd", "HH:mm:ss" in the
// device's local time zone), with the UTC offset that places it on the time line.
struct LocalDateTime {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    int utcOffsetSeconds = 0; // local − UTC: +3600 for Central European winter time

    // The instant: the local fields less the offset.
    Date instant() const;
    // ISO 8601 with the offset: "2026-12-15T14:03:07+01:00" ("+00:00" for UTC).
    std::string iso8601() const;

    // Reads the two texts strictly (two-digit fields, a real calendar day, hours 00 to 23) and
    // finds the offset the process's time zone (TZ, as the device's date formatter uses) had at
    // that wall-clock time. A time that occurs twice (clocks going back) is taken as the first;
    // one the zone skips (clocks going forward) is read with the offset in force before the
    // change. nullopt when the texts are not of that form.
    static std::optional<LocalDateTime> parse(std::string_view date, std::string_view time);
};

} // namespace quillet
