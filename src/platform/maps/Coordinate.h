#pragma once

namespace quillet {

// A point on the earth in degrees, a span of latitude and longitude, and a region: the span
// around a centre.
struct Coordinate {
    double latitude = 0, longitude = 0;
    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};
struct CoordinateSpan {
    double latitudeDelta = 0, longitudeDelta = 0;
    friend bool operator==(const CoordinateSpan&, const CoordinateSpan&) = default;
};
struct CoordinateRegion {
    Coordinate center;
    CoordinateSpan span;
    friend bool operator==(const CoordinateRegion&, const CoordinateRegion&) = default;
};

} // namespace quillet
