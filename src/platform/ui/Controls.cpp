/*
 * Implements labels, controls, buttons, switches, sliders, image and text views and the activity
 * spinner. Every setter compares first and calls changed() only on a real change. User-driven
 * entry points (userSetOn, userMoved) respect the enabled flag and then run the control's actions,
 * while code-driven setters never send actions. TextView estimates its content height from the
 * text, width and font size, and clamps scrolling to it.
 */
#include "platform/ui/Controls.h"

#include <algorithm>
#include <cmath>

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

void Control::sendActions() {
    if (!enabled_ || isHidden()) return;
    // An action may replace the control's actions; run a copy.
    auto actions = actions_;
    for (auto& action : actions)
        action(this);
}
void Control::setEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    changed();
}
// A change to enabled or selected alters state(), so the button's shown title and images can
// change too.
void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    changed();
}

namespace {
void setForState(std::map<ControlState, std::string>& map, std::string_view value,
                 ControlState state, bool& changedFlag) {
    auto it = map.find(state);
    if (it != map.end() && it->second == value) return;
    map[state].assign(value.data(), value.size());
    changedFlag = true;
}
std::string forState(const std::map<ControlState, std::string>& map, ControlState state) {
    auto it = map.find(state);
    if (it != map.end()) return it->second;
    it = map.find(ControlState::Normal);
    return it != map.end() ? it->second : std::string();
}
} // namespace

// Same fallback rules as images: only the given state's entry is written.
void Button::setTitle(std::string_view title, ControlState state) {
    bool c = false;
    setForState(titles_, title, state, c);
    if (c) changed();
}
std::string Button::title(ControlState state) const {
    return forState(titles_, state);
}
std::string Button::currentTitle() const {
    // Disabled is checked before selected, matching the state shown on screen.
    if (!isEnabled()) return forState(titles_, ControlState::Disabled);
    if (isSelected()) return forState(titles_, ControlState::Selected);
    return forState(titles_, ControlState::Normal);
}
void Button::setImage(std::string_view image, ControlState state) {
    bool c = false;
    setForState(images_, image, state, c);
    if (c) changed();
}
std::string Button::image(ControlState state) const {
    return forState(images_, state);
}
void Button::setBackgroundImage(std::string_view image, ControlState state) {
    bool c = false;
    setForState(backgroundImages_, image, state, c);
    if (c) changed();
}
std::string Button::backgroundImage(ControlState state) const {
    return forState(backgroundImages_, state);
}
void Button::setTitleColor(Color color) {
    if (titleColor_ == color) return;
    titleColor_ = color;
    changed();
}
void Button::handleTap() {
    sendActions();
}

// The animated flag is accepted but not used.
void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    changed();
}
void Switch::userSetOn(bool on) {
    // A disabled switch, or one already at `on`, neither changes nor sends actions.
    if (!isEnabled() || on_ == on) return;
    setOn(on);
    sendActions();
}

void Slider::setValue(float value, bool) {
    // The upper bound is raised to the minimum when maximum is below it: with min 5 and max 2, any
    // value becomes 5.
    value = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    if (value_ == value) return;
    value_ = value;
    changed();
}
void Slider::setMinimumValue(float minimum) {
    if (minimum_ == minimum) return;
    minimum_ = minimum;
    changed();
    // Re-clamping after a bound changes keeps the value inside the new range.
    setValue(value_);
}
void Slider::setMaximumValue(float maximum) {
    if (maximum_ == maximum) return;
    maximum_ = maximum;
    changed();
    setValue(value_);
}
void Slider::userMoved(float value, bool released) {
    if (!isEnabled()) return;
    float before = value_;
    setValue(value);
    // A continuous slider sends only when the value really moved: at value 1 with max 1, dragging
    // to 1.3 clamps to 1 and sends nothing until release. Release always sends.
    if ((continuous_ && value_ != before) || released) sendActions();
}

void ImageView::setImage(std::string image) {
    if (image_ == image) return;
    image_ = std::move(image);
    changed();
}

void ImageView::setImageData(Bytes png) {
    if (imageData_ == png) return;
    imageData_ = std::move(png);
    changed();
}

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
    std::size_t perLine =
        std::max<std::size_t>(1, static_cast<std::size_t>(width / (fontSize_ * 0.55f)));
    std::size_t lines = 0;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text_.find('\n', start);
        std::size_t length = (end == std::string::npos ? text_.size() : end) - start;
        // Each paragraph takes at least one line, so "a\n" counts two. Example: frame width 216
        // and font 14 give width 200 and glyph 7.7, so perLine is 25; a 60-character paragraph
        // takes 3 lines, and at line height 17.5 the height is 3*17.5+16 = 68.5.
        lines += std::max<std::size_t>(1, (length + perLine - 1) / perLine);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return static_cast<float>(lines) * lineHeight() + 16;
}

void TextView::setContentOffset(float offset, bool animated) {
    // When the content fits the frame, the only offset allowed is 0.
    float maxOffset = std::max(0.0f, contentHeight() - frame().height());
    offset = std::clamp(offset, 0.0f, maxOffset);
    // The animated flag is recorded even when the offset does not change.
    lastScrollAnimated_ = animated;
    if (contentOffset_ == offset) return;
    contentOffset_ = offset;
    changed();
}

void TextView::scrollRectToVisible(Rect rect, bool animated) {
    float top = contentOffset_, height = frame().height();
    float offset = top;
    // A rect above the view aligns its top with the view's top; one running past the bottom aligns
    // its bottom. Example: top 0, height 100, rect y 150 h 20 gives offset 70.
    if (rect.y() < top) {
        offset = rect.y();
    } else if (rect.y() + rect.height() > top + height) {
        offset = rect.y() + rect.height() - height;
    }
    setContentOffset(offset, animated);
}

void ActivityIndicatorView::startAnimating() {
    // Starting or stopping twice in a row is a no-op.
    if (animating_) return;
    animating_ = true;
    changed();
}
void ActivityIndicatorView::stopAnimating() {
    if (!animating_) return;
    animating_ = false;
    changed();
}

} // namespace quillet
