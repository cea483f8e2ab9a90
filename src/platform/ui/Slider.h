#pragma once

#include "platform/ui/Control.h"

namespace quillet {

// A slider between a minimum and a maximum; the value is kept inside the range. A continuous
// slider sends its actions on every movement, another only when the user lets go.
class Slider : public Control {
public:
    using Control::Control;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    float value() const { return value_; }
    void setValue(float value, bool animated = false);
    float minimumValue() const { return minimum_; }
    void setMinimumValue(float minimum);
    float maximumValue() const { return maximum_; }
    void setMaximumValue(float maximum);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool continuous) { continuous_ = continuous; }
    // The user moved the thumb to `value`; `released` is true when the finger lifts.
    void userMoved(float value, bool released);

private:
    float value_ = 0;
    float minimum_ = 0;
    float maximum_ = 1;
    bool continuous_ = true;
};

} // namespace quillet
