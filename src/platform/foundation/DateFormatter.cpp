/*
 * Turns a date into text by splitting the pattern into runs of one repeated character. Each field
 * run prints its local-time number, padded with zeros to the run's length, and any other run is
 * copied unchanged.
 */
#include "platform/foundation/DateFormatter.h"

#include <cmath>
#include <ctime>

namespace quillet {

namespace {
// Writes the digits backwards into buf, pads to width, then emits them in reverse after any sign:
// 7 with width 2 gives "07", while 2024 with width 2 stays "2024".
void appendNumber(std::string& out, int value, int width) {
    char buf[12];
    int n = 0;
    unsigned v = static_cast<unsigned>(value < 0 ? -value : value);
    do {
        buf[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    while (n < width)
        buf[n++] = '0';
    if (value < 0) out.push_back('-');
    while (n)
        out.push_back(buf[--n]);
}
} // namespace

std::string DateFormatter::format(Date date) const {
    std::string out;
    formatInto(out, date);
    return out;
}

void DateFormatter::formatInto(std::string& out, Date date) const {
    // Floor keeps times before 1970 in the right second: -0.5 becomes -1, not 0.
    std::time_t t = static_cast<std::time_t>(std::floor(date.secondsSince1970));
    std::tm local{};
    localtime_r(&t, &local);
    std::string_view p = pattern_;
    for (std::size_t i = 0; i < p.size();) {
        auto run = [&](char c) {
            std::size_t n = 0;
            while (i + n < p.size() && p[i + n] == c)
                ++n;
            return n;
        };
        char c = p[i];
        std::size_t n = run(c);
        switch (c) {
        case 'y':
            // Only a run of exactly two y's prints the year modulo 100.
            appendNumber(out, n == 2 ? (local.tm_year + 1900) % 100 : local.tm_year + 1900,
                         static_cast<int>(n));
            break;
        case 'M':
            appendNumber(out, local.tm_mon + 1, static_cast<int>(n));
            break;
        case 'd':
            appendNumber(out, local.tm_mday, static_cast<int>(n));
            break;
        case 'H':
            appendNumber(out, local.tm_hour, static_cast<int>(n));
            break;
        case 'm':
            appendNumber(out, local.tm_min, static_cast<int>(n));
            break;
        case 's':
            appendNumber(out, local.tm_sec, static_cast<int>(n));
            break;
        default:
            out.append(n, c);
            break;
        }
        i += n;
    }
}

} // namespace quillet
