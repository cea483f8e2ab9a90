#pragma once

#include "platform/ui/View.h"

#include <string>

namespace quillet {

// Scrollable, read-only text. The content height follows from the text and the width (a fixed
// line height and an average glyph width, as the screen lays it out).
class TextView : public View {
public:
    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    const std::string& text() const { return text_; }
    void setText(std::string text);
    float fontSize() const { return fontSize_; }
    void setFontSize(float size);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color);
    float contentHeight() const;
    float contentOffset() const { return contentOffset_; }
    void setContentOffset(float offset, bool animated = false);
    // Scrolls the least distance that makes `rect` (in content coordinates) visible.
    void scrollRectToVisible(Rect rect, bool animated);
    bool lastScrollAnimated() const { return lastScrollAnimated_; }
    float lineHeight() const { return fontSize_ * 1.25f; }

private:
    std::string text_;
    float fontSize_ = 14;
    Color textColor_ = Color::white(0);
    float contentOffset_ = 0;
    bool lastScrollAnimated_ = false;
};

} // namespace quillet
