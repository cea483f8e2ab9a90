/*
 * A View subclass whose only state is an animating flag, published through its own kViewClass so
 * the flag can be read as a property.
 */
#pragma once

#include "platform/ui/View.h"

namespace quillet {

// A busy spinner.
class ActivityIndicatorView : public View {
public:
    using View::View;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    bool isAnimating() const { return animating_; }
    void startAnimating();
    void stopAnimating();

private:
    bool animating_ = false;
};

} // namespace quillet
