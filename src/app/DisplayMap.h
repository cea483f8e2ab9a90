#pragma once

#include "platform/maps/MapView.h"

#include <cstdint>
#include <string>

namespace quillet {

// One saved reading as a pin: its position and the callout's two lines.
class DisplayMap : public MapAnnotation {
public:
    Coordinate coordinate() const override { return coordinate_; }
    void setCoordinate(Coordinate coordinate) { coordinate_ = coordinate; }
    std::string title() const override { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    std::string subtitle() const override { return subtitle_; }
    void setSubtitle(std::string subtitle) { subtitle_ = std::move(subtitle); }
    // The record number; the map screen leaves it at 0.
    std::int32_t id() const { return id_; }
    void setId(std::int32_t id) { id_ = id; }

private:
    Coordinate coordinate_;
    std::string title_;
    std::string subtitle_;
    std::int32_t id_ = 0;
};

} // namespace quillet
