/*
 * Registers the enabled and selected properties for interface files and runs a control's actions,
 * marking a change only when a flag really flips.
 */
#include "platform/ui/Control.h"

namespace quillet {

const ViewClass Control::kViewClass{
    "Control",
    &View::kViewClass,
    {
        property<Control>("enabled", &Control::isEnabled, &Control::setEnabled),
        property<Control>("selected", &Control::isSelected, &Control::setSelected),
    }};

void Control::sendActions() {
    // A disabled or hidden control runs no action.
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
void Control::setSelected(bool selected) {
    if (selected_ == selected) return;
    selected_ = selected;
    changed();
}

} // namespace quillet
