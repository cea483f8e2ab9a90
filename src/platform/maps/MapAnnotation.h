#pragma once

#include "platform/maps/Coordinate.h"

#include <string>

namespace quillet {

// Something the map shows as a pin: it answers its position and its callout's two lines.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual Coordinate coordinate() const = 0;
    virtual std::string title() const { return {}; }
    virtual std::string subtitle() const { return {}; }
};

} // namespace quillet
