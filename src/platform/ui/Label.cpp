/*
 * Declares the six properties a Label exposes to interface files and implements their setters.
 * Each setter stores the new value and calls changed() only when it differs from the current one,
 * so assigning an equal value sends no change.
 */
#include "platform/ui/Label.h"

namespace quillet {

const ViewClass Label::kViewClass{
    "Label",
    &View::kViewClass,
    {
        property<Label>("text", &Label::text, &Label::setText),
        property<Label>("textColor", &Label::textColor, &Label::setTextColor),
        property<Label>("fontSize", &Label::fontSize, &Label::setFontSize),
        property<Label>("textAlignment", &Label::textAlignment, &Label::setTextAlignment),
        property<Label>("shadowColor", &Label::shadowColor, &Label::setShadowColor),
        property<Label>("shadowOffset", &Label::shadowOffset, &Label::setShadowOffset),
    }};

void Label::setText(std::string_view text) {
    if (text_ == text) return;
    // Copies exactly size bytes, since a string_view need not end in a null.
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
// Optional comparison: clearing an already absent shadow is a no-op, and any change between none
// and a colour counts as a change.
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
