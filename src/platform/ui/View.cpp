#include "platform/ui/View.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {
std::uint64_t nextViewId = 1;
std::uint64_t globalChanges = 1;
std::vector<double> animationStack;
} // namespace

std::uint64_t screenChangeCount() {
    return globalChanges;
}

View::View() : id_(nextViewId++) {}
View::View(Rect frame) : id_(nextViewId++), frame_(frame) {}

View::~View() {
    for (auto& v : subviews_)
        v->superview_ = nullptr;
}

void View::changed() {
    ++changeCount_;
    ++globalChanges;
}

#define QUILLET_SETTER(member, value)                                                              \
    if (member == value) return;                                                                   \
    member = value;                                                                                \
    changed();

void View::setFrame(Rect frame) {
    if (frame_ == frame) return;
    bool resized = frame_.size != frame.size;
    frame_ = frame;
    if (resized) needsDisplay_ = true;
    changed();
}
void View::setHidden(bool hidden) {
    QUILLET_SETTER(hidden_, hidden)
}
void View::setAlpha(float alpha) {
    QUILLET_SETTER(alpha_, alpha)
}
void View::setBackgroundColor(std::optional<Color> color) {
    QUILLET_SETTER(backgroundColor_, color)
}
void View::setBackgroundPatternImage(std::string image) {
    QUILLET_SETTER(backgroundPatternImage_, image)
}
void View::setCornerRadius(float radius) {
    QUILLET_SETTER(cornerRadius_, radius)
}
void View::setTag(int tag) {
    QUILLET_SETTER(tag_, tag)
}
void View::setUserInteractionEnabled(bool enabled) {
    QUILLET_SETTER(userInteractionEnabled_, enabled)
}
void View::setAutoresizingMask(int mask) {
    QUILLET_SETTER(autoresizingMask_, mask)
}
void View::setAccessibilityLabel(std::string label) {
    QUILLET_SETTER(accessibilityLabel_, label)
}
void View::setAccessibilityHint(std::string hint) {
    QUILLET_SETTER(accessibilityHint_, hint)
}

#undef QUILLET_SETTER

void View::addSubview(std::shared_ptr<View> view) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(std::move(view));
    changed();
}

void View::removeFromSuperview() {
    View* parent = superview_;
    if (!parent) return;
    superview_ = nullptr;
    auto& siblings = parent->subviews_;
    auto it = std::find_if(siblings.begin(), siblings.end(),
                           [this](const std::shared_ptr<View>& v) { return v.get() == this; });
    if (it != siblings.end()) {
        auto keep = *it; // the caller may hold the last other reference
        siblings.erase(it);
        parent->changed();
    }
}

View* View::viewWithTag(int tag) {
    if (tag_ == tag) return this;
    for (auto& v : subviews_)
        if (View* found = v->viewWithTag(tag)) return found;
    return nullptr;
}

View* View::viewWithOutlet(const std::string& name) {
    if (outletName_ == name) return this;
    for (auto& v : subviews_)
        if (View* found = v->viewWithOutlet(name)) return found;
    return nullptr;
}

View* View::viewWithId(std::uint64_t id) {
    if (id_ == id) return this;
    for (auto& v : subviews_)
        if (View* found = v->viewWithId(id)) return found;
    return nullptr;
}

void View::setNeedsDisplay() {
    if (!needsDisplay_) {
        needsDisplay_ = true;
        changed();
    }
}

const DisplayList& View::displayList() {
    if (needsDisplay_) {
        displayList_.clear();
        if (drawsContent()) {
            GraphicsContext context(displayList_);
            drawRect(context, bounds());
        }
        needsDisplay_ = false;
    }
    return displayList_;
}

void Animation::beginAnimations(double duration) {
    animationStack.push_back(duration);
}
void Animation::commitAnimations() {
    if (!animationStack.empty()) animationStack.pop_back();
}
double Animation::currentDuration() {
    return animationStack.empty() ? 0 : animationStack.back();
}

} // namespace quillet
