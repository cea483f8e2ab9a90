#pragma once

#include "platform/ui/View.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillet {

enum class TextAlignment { Left, Center, Right };
constexpr std::array<std::string_view, 3> propertyNames(TextAlignment) {
    return {"left", "center", "right"};
}

// A view showing one piece of text.
class Label : public View {
public:
    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    const std::string& text() const { return text_; }
    void setText(std::string_view text);
    const Color& textColor() const { return textColor_; }
    void setTextColor(Color color);
    float fontSize() const { return fontSize_; }
    void setFontSize(float size);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // A copy of the text drawn behind it in this colour, moved by the offset; none by default.
    const std::optional<Color>& shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color);
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset);

private:
    std::string text_;
    Color textColor_ = Color::white(0);
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    float fontSize_ = 17;
    TextAlignment alignment_ = TextAlignment::Left;
};

} // namespace quillet
