#pragma once

#include <functional>

namespace quillet {

class View;

// Recognises taps on the view it is added to and calls its action with that view. Owned by
// the view. Main thread only.
class TapGestureRecognizer {
public:
    explicit TapGestureRecognizer(std::function<void(View&)> action) : action_(std::move(action)) {}

    int numberOfTapsRequired() const { return tapsRequired_; }
    void setNumberOfTapsRequired(int taps) { tapsRequired_ = taps; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }

    // One tap arrived on `view`; the action runs once the required number has been seen.
    void recognize(View& view) {
        if (!enabled_) return;
        if (++seen_ < tapsRequired_) return;
        seen_ = 0;
        action_(view);
    }

private:
    std::function<void(View&)> action_;
    int tapsRequired_ = 1;
    int seen_ = 0;
    bool enabled_ = true;
};

} // namespace quillet
