#include "platform/ui/Label.h"

namespace quillet {

void Label::setText(std::string_view text) {
    if (text_ == text) return;
    text_.assign(text.data(), text.size());
    changed();
}
void Label::setTextColor(Color color) {
    if (textColor_ == color) return;
    textColor_ = color;
    changed();
}
void Label::setFontSize(float size) {
    if (fontSize_ == size) return;
    fontSize_ = size;
    changed();
}
void Label::setTextAlignment(TextAlignment alignment) {
    if (alignment_ == alignment) return;
    alignment_ = alignment;
    changed();
}
void Label::setShadowColor(std::optional<Color> color) {
    if (shadowColor_ == color) return;
    shadowColor_ = color;
    changed();
}
void Label::setShadowOffset(Size offset) {
    if (shadowOffset_ == offset) return;
    shadowOffset_ = offset;
    changed();
}

} // namespace quillet
