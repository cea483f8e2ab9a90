#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string_view>

namespace quillet {

// What the meter's main screen shows of one reading: the field's components and its magnitude
// less the calibration offset, in microtesla.
struct Readout {
    double x = 0, y = 0, z = 0;
    double magnitude = 0;
};

// Room for the longest readout text of any double: a sign, 309 digits, the point, one decimal.
inline constexpr std::size_t kReadoutTextSize = std::numeric_limits<double>::max_exponent10 + 8;
// `value` as the readouts show it (fixed, one decimal), written into `buffer`.
std::string_view readoutText(double value, std::span<char, kReadoutTextSize> buffer);

// Told of each reading the main screen shows (none while the display is held), right after it
// is shown. The device's headless output is one. Called on the main thread.
class ReadoutObserver {
public:
    virtual ~ReadoutObserver() = default;
    virtual void meterDidShowReadout(const Readout& readout) = 0;
};

} // namespace quillet
