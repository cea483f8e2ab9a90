/*
 * Keeps field samples in a ring and draws them over a grid. updateHistoryWithXYZ overwrites the
 * slot at nextIndex_ and asks for a redraw. drawRect draws the grid, then draws each component
 * starting at nextIndex_, so each trace runs from the oldest sample at the left to the newest at
 * the right.
 */
#include "app/GraphView.h"

#include <cmath>

namespace quillet {

const ViewClass GraphView::kViewClass{"GraphView", &View::kViewClass, {}};

void GraphView::updateHistoryWithXYZ(double x, double y, double z) {
    history_[nextIndex_] = {x, y, z};
    // After slot 149 the index wraps to 0. Once the ring is full, it names the oldest sample,
    // which is the next one overwritten. Until then it names a zeroed slot, which draws on the
    // centre line.
    nextIndex_ = (nextIndex_ + 1) % kHistorySize;
    setNeedsDisplay();
}

void GraphView::drawRect(GraphicsContext& context, Rect) {
    std::uint32_t start = nextIndex_;
    Rect bounds(0, 0, frame().width(), frame().height());
    drawGraphInContextWithBounds(context, bounds);
    context.setShouldAntialias(false);
    for (std::uint32_t component = 0; component < 3; ++component)
        drawHistoryFromIndexInContextBounds(component, start, context, bounds);
    context.setShouldAntialias(true);
}

void GraphView::drawGraphInContextWithBounds(GraphicsContext& context, Rect bounds) {
    const float x = bounds.x(), width = bounds.width(), height = bounds.height();
    const float centre = bounds.y() + height * 0.5f;
    context.saveGState();
    context.setLineWidth(1.0f);
    context.setGrayStrokeColor(0.6f, 1.0f);
    context.beginPath();
    // Grid lines sit at 10% to 40% of the height above and below the centre; k = 0 is skipped here
    // and drawn darker below. Example: with height 100 and centre 50, k = 1 gives round(60) + 0.5
    // = 60.5.
    for (int k = -4; k <= 4; ++k) {
        if (k == 0) continue;
        // roundf rounds halves away from zero; the half point puts the line on whole pixels.
        float y = std::round(centre + (static_cast<float>(k) / 10.0f) * height) + 0.5f;
        context.moveToPoint(x, y);
        context.addLineToPoint(x + width, y);
    }
    context.strokePath();
    context.setGrayStrokeColor(0.25f, 1.0f);
    context.beginPath();
    float y = std::round(centre) + 0.5f;
    context.moveToPoint(x, y);
    context.addLineToPoint(x + width, y);
    context.strokePath();
    context.restoreGState();
}

void GraphView::drawHistoryFromIndexInContextBounds(std::uint32_t component, std::uint32_t index,
                                                    GraphicsContext& context, Rect bounds) {
    static constexpr Color kTraceColors[3] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    const float x = bounds.x(), width = bounds.width(), height = bounds.height();
    const float centre = bounds.y() + height * 0.5f;
    context.beginPath();
    for (std::uint32_t i = 0; i < kHistorySize; ++i) {
        double value = history_[(i + index) % kHistorySize][component];
        // Scales by −1/128: a value of 128 gives −1, half the height from the centre, so ±128
        // spans the view. A value of 64 lands a quarter of the height from the centre.
        float v = static_cast<float>(value * -0.0078125);
        // Dividing by 149 puts sample 0 on the left edge and sample 149 on the right edge.
        float px = x + (static_cast<float>(i) / 149.0f) * width;
        float py = centre + v * height * 0.5f;
        if (i == 0) {
            context.moveToPoint(px, py);
        } else {
            context.addLineToPoint(px, py);
        }
    }
    context.saveGState();
    context.setStrokeColor(kTraceColors[component]);
    context.setLineWidth(2.0f);
    context.strokePath();
    context.restoreGState();
}

} // namespace quillet
