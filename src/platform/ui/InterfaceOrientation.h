#pragma once

#include <optional>

namespace quillet {

// How the device is held, and so how the interface may be turned. The numbers are the ones the
// screen and the simulator panel use.
enum class InterfaceOrientation {
    Portrait = 1,
    PortraitUpsideDown = 2,
    LandscapeRight = 3,
    LandscapeLeft = 4,
};

// The orientation numbered `number`; nullopt outside 1 to 4.
inline std::optional<InterfaceOrientation> interfaceOrientationNumbered(long long number) {
    if (number < 1 || number > 4) return std::nullopt;
    return static_cast<InterfaceOrientation>(number);
}

} // namespace quillet
