/*
 * Sets up the settings-cell gradient as soon as the view is constructed, so no caller has to.
 */
#include "app/GradientView.h"

namespace quillet {

GradientView::GradientView(Rect frame) : View(frame) {
    setupGradientLayer();
}

void GradientView::setupGradientLayer() {
    layer().setColors(
        {Color::rgb(0.85f, 0.85f, 0.85f, 1.0f), Color::rgb(0.678f, 0.678f, 0.69f, 1.0f)});
    setBackgroundColor(Color::clear());
}

} // namespace quillet
