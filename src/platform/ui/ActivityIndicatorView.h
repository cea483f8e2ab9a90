#pragma once

#include "platform/ui/View.h"

namespace quillet {

// A busy spinner.
class ActivityIndicatorView : public View {
public:
    using View::View;
    const char* className() const override { return "ActivityIndicator"; }
    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();

private:
    bool animating_ = false;
};

} // namespace quillet
