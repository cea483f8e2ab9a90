#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace quillet::testing {

// Sets the process's time zone (TZ, a POSIX rule such as "CET-1CEST,M3.5.0,M10.5.0/3", which
// needs no zone database) for the life of the object, then puts back the one before.
class TimeZoneScope {
public:
    explicit TimeZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZoneScope() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> previous_;
};

inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

} // namespace quillet::testing
