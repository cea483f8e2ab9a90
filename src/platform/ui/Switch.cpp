#include "platform/ui/Switch.h"

namespace quillet {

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
