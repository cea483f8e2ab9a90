/*
 * Registers the switch's "on" property; setOn only records a real change, and userSetOn, on an
 * enabled switch, also sends actions.
 */
#include "platform/ui/Switch.h"

namespace quillet {

const ViewClass Switch::kViewClass{
    "Switch",
    &Control::kViewClass,
    {
        property<Switch>("on", &Switch::isOn, [](Switch& s, bool on) { s.setOn(on); }),
    }};

void Switch::setOn(bool on, bool) {
    if (on_ == on) return;
    on_ = on;
    changed();
}
void Switch::userSetOn(bool on) {
    if (!isEnabled() || on_ == on) return;
    setOn(on);
    sendActions();
}

} // namespace quillet
