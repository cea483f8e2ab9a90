/*
 * Holds the text and font settings of a scrollable text view; each setter marks a change only when
 * the value differs. The content height is estimated from paragraph and wrap counts, and scrolling
 * clamps the offset against it, so the scroll range follows the text, font size and width.
 * scrollRectToVisible picks the nearest offset and goes through the same clamp.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

namespace quillet {

const ViewClass TextView::kViewClass{
    "TextView",
    &View::kViewClass,
    {
        property<TextView>("text", &TextView::text, &TextView::setText),
        property<TextView>("fontSize", &TextView::fontSize, &TextView::setFontSize),
        property<TextView>("textColor", &TextView::textColor, &TextView::setTextColor),
        readOnlyProperty<TextView>("lineHeight", &TextView::lineHeight),
        readOnlyProperty<TextView>("contentOffset", &TextView::contentOffset),
        readOnlyProperty<TextView>("contentHeight", &TextView::contentHeight),
        readOnlyProperty<TextView>("lastScrollAnimated", &TextView::lastScrollAnimated),
    }};

void TextView::setText(std::string text) {
    if (text_ == text) return;
    text_ = std::move(text);
    changed();
}
void TextView::setFontSize(float size) {
    if (fontSize_ == size) return;
    fontSize_ = size;
    changed();
}
void TextView::setTextColor(Color color) {
    if (textColor_ == color) return;
    textColor_ = color;
    changed();
}

float TextView::contentHeight() const {
    // Each paragraph wraps at the width; a glyph is about 0.55 of the font size wide.
    float width = std::max(1.0f, frame().width() - 16);
    // A frame width of 320 leaves 304; at font size 14 a glyph is 7.7 wide, giving 39 glyphs per
    // line.
    std::size_t perLine =
        std::max<std::size_t>(1, static_cast<std::size_t>(width / (fontSize_ * 0.55f)));
    std::size_t lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text_.find('\n', start);
        std::size_t length = (end == std::string::npos ? text_.size() : end) - start;
        // An empty paragraph still counts one line; a 40-glyph paragraph at 39 per line takes 2.
        lines += std::max<std::size_t>(1, (length + perLine - 1) / perLine);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    // Three lines at font size 14 give 3 × 17.5 + 16 = 68.5.
    return static_cast<float>(lines) * lineHeight() + 16;
}

void TextView::setContentOffset(float offset, bool animated) {
    float maxOffset = std::max(0.0f, contentHeight() - frame().height());
    offset = std::clamp(offset, 0.0f, maxOffset);
    // Recorded even when the clamped offset is unchanged, in which case no change is counted.
    lastScrollAnimated_ = animated;
    if (contentOffset_ == offset) return;
    contentOffset_ = offset;
    changed();
}

void TextView::scrollRectToVisible(Rect rect, bool animated) {
    float top = contentOffset_, height = frame().height();
    float offset = top;
    // A rect above the visible area aligns its top with the top; one reaching below aligns its
    // bottom with the bottom; otherwise the offset stays.
    if (rect.y() < top) {
        offset = rect.y();
    } else if (rect.y() + rect.height() > top + height) {
        offset = rect.y() + rect.height() - height;
    }
    setContentOffset(offset, animated);
}

} // namespace quillet
