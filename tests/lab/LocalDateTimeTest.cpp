/*
 * Tests LocalDateTime::parse, which reads a log's separate date and time texts as wall-clock time
 * in the process's time zone, and its ISO 8601 text and instant. TimeZoneScope sets the zone for
 * each case. The first test covers fixed zones, daylight-saving zones, an hour that happens twice
 * and one that never happens. The second lists texts that parse must refuse.
 */
#include "lab/LocalDateTime.h"
#include "lab/TimeZoneScope.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

using testing::kCentralEurope;
using testing::TimeZoneScope;

TEST(LocalDateTime, PlacesTheLogsWallClockTimeWithTheZonesOffset) {
    struct Case {
        const char* zone;
        const char* date;
        const char* time;
        const char* iso;
        double instant;
    };
    // The instant follows from the offset. 14:03:07+01:00 is 13:03:07 UTC, 3787 s after the first
    // case's 12:00 UTC. 09:00-05:00 is 14:00 UTC, 7200 s after it. 12:00+05:30 is 06:30 UTC, 19800
    // s before it.
    const Case cases[] = {
        {"UTC0", "2026-12-15", "12:00:00", "2026-12-15T12:00:00+00:00", 1797336000},
        {kCentralEurope, "2026-12-15", "14:03:07", "2026-12-15T14:03:07+01:00", 1797339787},
        {kCentralEurope, "2026-07-01", "12:00:00", "2026-07-01T12:00:00+02:00", 1782900000},
        // 02:30 happens twice when the clocks go back at 03:00 summer time: the first is taken.
        {kCentralEurope, "2026-10-25", "02:30:00", "2026-10-25T02:30:00+02:00", 1792888200},
        {kCentralEurope, "2026-10-25", "03:30:00", "2026-10-25T03:30:00+01:00", 1792895400},
        // 02:30 never happens when they go forward at 02:00: read with the winter offset.
        {kCentralEurope, "2026-03-29", "02:30:00", "2026-03-29T02:30:00+01:00", 1774747800},
        {"EST5EDT,M3.2.0,M11.1.0", "2026-12-15", "09:00:00", "2026-12-15T09:00:00-05:00",
         1797343200},
        {"IST-5:30", "2026-12-15", "12:00:00", "2026-12-15T12:00:00+05:30", 1797316200},
        {kCentralEurope, "2028-02-29", "23:59:59", "2028-02-29T23:59:59+01:00", 1835477999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.date + " " + c.time);
        TimeZoneScope zone(c.zone);
        auto t = LocalDateTime::parse(c.date, c.time);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->iso8601(), c.iso);
        EXPECT_EQ(t->instant().secondsSince1970, c.instant);
    }
}

TEST(LocalDateTime, RefusesTextsThatAreNotTheLogsForm) {
    TimeZoneScope zone("UTC0");
    // Refused are impossible calendar dates, year 0000, fields without leading zeros, other
    // separators, stray spaces or signs, hour 24, minute or second 60, a missing seconds field,
    // letters and empty texts.
    const std::pair<const char*, const char*> bad[] = {
        {"2026-02-29", "12:00:00"}, // not a leap year
        {"2026-04-31", "12:00:00"}, {"2026-13-01", "12:00:00"},
        {"2026-00-10", "12:00:00"}, {"2026-12-00", "12:00:00"},
        {"0000-01-01", "12:00:00"}, {"2026-1-5", "12:00:00"},
        {"2026/12/15", "12:00:00"}, {"2026-12-15 ", "12:00:00"},
        {"2026-12-15", "24:00:00"}, {"2026-12-15", "12:60:00"},
        {"2026-12-15", "12:00:60"}, {"2026-12-15", "12:00"},
        {"2026-12-15", "1:00:00 "}, {"2026-12-15", "12:0a:00"},
        {"2026-12-15", "+1:00:00"}, {"", ""},
    };
    for (const auto& [date, time] : bad) {
        SCOPED_TRACE(std::string(date) + " " + time);
        EXPECT_FALSE(LocalDateTime::parse(date, time));
    }
}

} // namespace
} // namespace quillet
