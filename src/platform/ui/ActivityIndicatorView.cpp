/*
 * Registers the spinner's view class with a read-only "animating" property, and toggles that flag,
 * calling changed() only when the value actually flips.
 */
#include "platform/ui/ActivityIndicatorView.h"

namespace quillet {

const ViewClass ActivityIndicatorView::kViewClass{
    "ActivityIndicator",
    &View::kViewClass,
    {
        readOnlyProperty<ActivityIndicatorView>("animating", &ActivityIndicatorView::isAnimating),
    }};

void ActivityIndicatorView::startAnimating() {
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
