#pragma once

#include "platform/gfx/Geometry.h"

namespace quillet {

// The device's screen: 320 × 480 points in portrait, as the browser draws it.
class Screen {
public:
    static Rect mainBounds() { return Rect(0, 0, 320, 480); }
};

} // namespace quillet
