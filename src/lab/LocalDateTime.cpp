#include "lab/LocalDateTime.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quillet {

namespace {
// Reads exactly `width` digits at `at`; -1 when they are not all digits.
int digits(std::string_view text, std::size_t at, std::size_t width) {
    int value = 0;
    for (std::size_t i = at; i < at + width; ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
    }
    return value;
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// Seconds since 1970 of the fields read as UTC.
std::time_t asIfUtc(const LocalDateTime& t) {
    std::tm fields{};
    fields.tm_year = t.year - 1900;
    fields.tm_mon = t.month - 1;
    fields.tm_mday = t.day;
    fields.tm_hour = t.hour;
    fields.tm_min = t.minute;
    fields.tm_sec = t.second;
    return timegm(&fields);
}

// The local time zone's offset from UTC at an instant.
long offsetAt(std::time_t instant) {
    std::tm local{};
    localtime_r(&instant, &local);
    return local.tm_gmtoff;
}
} // namespace

Date LocalDateTime::instant() const {
    return Date{static_cast<double>(asIfUtc(*this) - utcOffsetSeconds)};
}

std::string LocalDateTime::iso8601() const {
    int offset = std::abs(utcOffsetSeconds);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", year, month, day,
                  hour, minute, second, utcOffsetSeconds < 0 ? '-' : '+', offset / 3600,
                  offset / 60 % 60);
    return text;
}

std::optional<LocalDateTime> LocalDateTime::parse(std::string_view date, std::string_view time) {
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || time.size() != 8 ||
        time[2] != ':' || time[5] != ':')
        return std::nullopt;
    LocalDateTime t;
    t.year = digits(date, 0, 4);
    t.month = digits(date, 5, 2);
    t.day = digits(date, 8, 2);
    t.hour = digits(time, 0, 2);
    t.minute = digits(time, 3, 2);
    t.second = digits(time, 6, 2);
    if (t.year < 1 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour < 0 || t.hour > 23 || t.minute < 0 ||
        t.minute > 59 || t.second < 0 || t.second > 59)
        return std::nullopt;

    // The offsets a day before and a day after bracket any change of the zone's offset at this
    // wall-clock time; an offset fits when the instant it gives really has that offset.
    std::time_t wall = asIfUtc(t);
    long before = offsetAt(wall - 86400), after = offsetAt(wall + 86400);
    bool beforeFits = offsetAt(wall - before) == before;
    bool afterFits = offsetAt(wall - after) == after;
    long offset = before;
    if (beforeFits && afterFits)
        offset = before > after ? before : after; // the larger offset is the earlier instant
    else if (afterFits)
        offset = after;
    t.utcOffsetSeconds = static_cast<int>(offset);
    return t;
}

} // namespace quillet
