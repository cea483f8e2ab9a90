#pragma once

namespace quillet {

class View;

// Whether a person's finger could reach a view on the screen now, and if not, why.
enum class Reach {
    Touchable,
    UnderAlert,     // an alert is shown: it takes every touch
    Hidden,         // the view or a superview is hidden or (nearly) transparent
    TakesNoTouches, // the view or a superview has user interaction off
    Disabled,       // a control that is not enabled
    OffScreen,      // not in a shown window, or wholly outside its window and superviews
    Covered,        // every visible part lies under views in front of it
};

// What a person could touch, as the phone decides where a touch lands. The screen is the
// application's shown windows, drawn by level and then in the order they were first shown. A
// view draws in front of its superview and of the subviews before it; it clips its subviews to
// its bounds, and a table or text view moves its subviews by its scroll offset. A touch lands on
// the front-most view at that point that is shown (not hidden, alpha above 0.01) and takes
// touches, as all its superviews must; a screen presented over another covers it. A view is
// touchable when some part of it is visible and a touch there would land on it or on one of
// its subviews. Main thread only.
Reach reachOf(View& view);

} // namespace quillet
