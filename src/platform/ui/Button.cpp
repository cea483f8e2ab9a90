/*
 * Gives a button a title, image and background image for each control state, each stored in a map
 * keyed by state. Reads fall back to the Normal entry when the asked-for state has none, so a
 * button set up only for Normal shows the same in every state. The class's property table lets
 * interface files write the Normal values and read what the current state shows. Setters call
 * changed() only when a stored value really differs.
 */
#include "platform/ui/Button.h"

namespace quillet {

const ViewClass Button::kViewClass{
    "Button",
    &Control::kViewClass,
    {
        // Interface files give the normal state's title and images; the screen shows the
        // current state's.
        property<Button>("title", &Button::currentTitle,
                         [](Button& b, const std::string& title) { b.setTitle(title); }),
        property<Button>(
            "image", [](const Button& b) { return b.image(b.state()); },
            [](Button& b, const std::string& image) { b.setImage(image); }),
        property<Button>(
            "backgroundImage", [](const Button& b) { return b.backgroundImage(b.state()); },
            [](Button& b, const std::string& image) { b.setBackgroundImage(image); }),
        property<Button>("titleColor", &Button::titleColor, &Button::setTitleColor),
        property<Button>(
            "selectedTitle", [](const Button& b) { return b.title(ControlState::Selected); },
            [](Button& b, const std::string& title) { b.setTitle(title, ControlState::Selected); }),
        property<Button>(
            "selectedImage", [](const Button& b) { return b.image(ControlState::Selected); },
            [](Button& b, const std::string& image) { b.setImage(image, ControlState::Selected); }),
    }};

namespace {
// Writes only when the value differs or the state has no entry; storing "" for an absent state
// still inserts it.
void setForState(std::map<ControlState, std::string>& map, std::string_view value,
                 ControlState state, bool& changedFlag) {
    auto it = map.find(state);
    if (it != map.end() && it->second == value) return;
    map[state].assign(value.data(), value.size());
    changedFlag = true;
}
// An entry, even an empty one, shadows the Normal fallback: with {Normal:"OK", Selected:""},
// title(Selected) is "", not "OK".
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
ControlState Button::state() const {
    // Disabled wins over selected: a disabled, selected button reports Disabled.
    if (!isEnabled()) return ControlState::Disabled;
    return isSelected() ? ControlState::Selected : ControlState::Normal;
}
std::string Button::currentTitle() const {
    return forState(titles_, state());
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
