#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Geometry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace quillet {

class View;

// A rectangle drawn behind a view's content: a background colour or a vertical gradient of
// colours, a corner radius and sublayers in back-to-front order. A view's own (backing) layer
// belongs to the view; sublayers are shared so the code that made them may keep them. Every
// change marks the owning view as changed. Main thread only.
class Layer : public std::enable_shared_from_this<Layer> {
public:
    Layer() = default;
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    // Gradient colours from top to bottom; empty for a plain layer. Stops default to evenly
    // spaced when `locations` is empty.
    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> colors);
    const std::vector<float>& locations() const { return locations_; }
    void setLocations(std::vector<float> locations);
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return sublayers_; }
    Layer* superlayer() const { return superlayer_; }
    // Inserts (or moves) `layer` to position `index` among the sublayers (clamped to the end).
    void insertSublayer(std::shared_ptr<Layer> layer, std::size_t index);
    void addSublayer(std::shared_ptr<Layer> layer);
    void removeFromSuperlayer();

    // The view whose layer tree this layer is in, if any.
    View* owningView() const;

private:
    friend class View;
    void changed();

    Rect frame_;
    float cornerRadius_ = 0;
    std::optional<Color> backgroundColor_;
    std::vector<Color> colors_;
    std::vector<float> locations_;
    bool hidden_ = false;
    std::vector<std::shared_ptr<Layer>> sublayers_;
    Layer* superlayer_ = nullptr;
    View* view_ = nullptr; // set on a view's backing layer only
};

// Groups layer changes; with actions disabled the screen moves layers without animating them.
class LayerTransaction {
public:
    static void begin();
    static void commit();
    static void setDisableActions(bool disable);
    static bool disableActions();
};

} // namespace quillet
