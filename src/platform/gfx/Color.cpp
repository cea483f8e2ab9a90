/*
 * Formats a colour as CSS rgba text, with each channel as a rounded 0–255 integer and alpha left
 * unscaled.
 */
#include "platform/gfx/Color.h"

#include <cmath>
#include <cstdio>

namespace quillet {

std::string Color::css() const {
    // 0.5 × 255 = 127.5, which lround rounds away from zero to 128.
    auto channel = [](float c) { return static_cast<int>(std::lround(c * 255.0f)); };
    char buf[64];
    std::snprintf(buf, sizeof buf, "rgba(%d,%d,%d,%g)", channel(red), channel(green), channel(blue),
                  static_cast<double>(alpha));
    return buf;
}

} // namespace quillet
