/*
 * A Slider holds a value kept inside [minimum, maximum]. Changing either bound re-clamps the
 * value. User moves are turned into action sends according to the continuous flag and the release.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

namespace quillet {

// The range comes before the value, which is kept inside it.
const ViewClass Slider::kViewClass{
    "Slider",
    &Control::kViewClass,
    {
        property<Slider>("minimumValue", &Slider::minimumValue, &Slider::setMinimumValue),
        property<Slider>("maximumValue", &Slider::maximumValue, &Slider::setMaximumValue),
        property<Slider>("value", &Slider::value, [](Slider& s, float v) { s.setValue(v); }),
        property<Slider>("continuous", &Slider::isContinuous, &Slider::setContinuous),
    }};

void Slider::setValue(float value, bool) {
    // Using max(minimum, maximum) as the top keeps clamp's lower bound no greater than its upper.
    // With minimum 5 and maximum 2, every value becomes 5.
    value = std::clamp(value, minimum_, std::max(minimum_, maximum_));
    if (value_ == value) return;
    value_ = value;
    changed();
}
void Slider::setMinimumValue(float minimum) {
    if (minimum_ == minimum) return;
    minimum_ = minimum;
    changed();
    // Re-clamps the current value to the new range.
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
    // A continuous slider sends on every actual change, a release always sends even when
    // unchanged, and a disabled slider sends nothing.
    if ((continuous_ && value_ != before) || released) sendActions();
}

} // namespace quillet
