#include "platform/ui/Button.h"

namespace quillet {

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

void Button::setTitle(std::string_view title, ControlState state) {
    bool c = false;
    setForState(titles_, title, state, c);
    if (c) changed();
}
std::string Button::title(ControlState state) const {
    return forState(titles_, state);
}
std::string Button::currentTitle() const {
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

} // namespace quillet
