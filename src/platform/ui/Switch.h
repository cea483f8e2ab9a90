#pragma once

#include "platform/ui/Control.h"

namespace quillet {

// An on/off switch. Setting the state in code sends no action; the user's change does.
class Switch : public Control {
public:
    using Control::Control;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    // The user turned the switch to `on`: the state changes, then the actions run.
    void userSetOn(bool on);

private:
    bool on_ = false;
};

} // namespace quillet
