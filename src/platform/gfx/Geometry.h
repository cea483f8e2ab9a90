/*
 * Plain value types for positions, extents and rectangles in float coordinates; the defaulted
 * operator== compares every field, and Rect's accessors read through to its origin and size.
 */
#pragma once

namespace quillet {

struct Point {
    float x = 0, y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};
struct Size {
    float width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};
struct Rect {
    Point origin;
    Size size;
    Rect() = default;
    Rect(float x, float y, float w, float h) : origin{x, y}, size{w, h} {}
    float x() const { return origin.x; }
    float y() const { return origin.y; }
    float width() const { return size.width; }
    float height() const { return size.height; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

} // namespace quillet
