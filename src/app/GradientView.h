#pragma once

#include "platform/ui/View.h"

namespace quillet {

// A settings cell's background: a light grey gradient, top to bottom, on a clear view. Every
// view's backing layer draws gradients here, so the view needs no layer class of its own.
// Main thread only.
class GradientView : public View {
public:
    explicit GradientView(Rect frame = Rect());
    // Gives the layer the gradient's colours and clears the view's own background.
    void setupGradientLayer();
};

} // namespace quillet
