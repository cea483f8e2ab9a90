#pragma once

#include "platform/ui/View.h"

#include <array>
#include <cstdint>

namespace quillet {

// Draws the last 150 raw field samples as three scrolling traces (x red, y green, z blue) over
// a fixed grid: ±128 µT span the view's height, the newest sample at the right edge. Keeps a
// fixed ring of samples; storing a sample or redrawing allocates nothing.
class GraphView : public View {
public:
    static constexpr std::uint32_t kHistorySize = 150;

    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    bool drawsContent() const override { return true; }

    void updateHistoryWithXYZ(double x, double y, double z);
    void drawRect(GraphicsContext& context, Rect rect) override;
    void drawGraphInContextWithBounds(GraphicsContext& context, Rect bounds);
    void drawHistoryFromIndexInContextBounds(std::uint32_t component, std::uint32_t index,
                                             GraphicsContext& context, Rect bounds);

    std::uint32_t nextIndex() const { return nextIndex_; }
    const std::array<double, 3>& sample(std::uint32_t slot) const { return history_[slot]; }

private:
    std::uint32_t nextIndex_ = 0;
    std::array<std::array<double, 3>, kHistorySize> history_{};
};

} // namespace quillet
