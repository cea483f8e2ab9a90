#pragma once

#include <string>

namespace quillet {

// An RGBA colour with components from 0 to 1.
struct Color {
    float red = 0, green = 0, blue = 0, alpha = 1;

    static Color rgb(float r, float g, float b, float a = 1) { return {r, g, b, a}; }
    static Color white(float w, float a = 1) { return {w, w, w, a}; }
    static Color clear() { return {0, 0, 0, 0}; }
    // CSS text: "rgba(255,0,0,1)".
    std::string css() const;
    friend bool operator==(const Color&, const Color&) = default;
};

} // namespace quillet
