/*
 * Implements the view tree: subview ownership, setters that report every real change through
 * changed(), autoresizing, tap dispatch and lazily recorded display lists. changed() bumps the
 * view's own counter and a file-wide one, and stamps the change with the duration of the innermost
 * open animation block, read from a stack that Animation pushes and pops. A frame change of size
 * ripples into the backing layer, the subviews' autoresizing and layoutSubviews. requireMainThread
 * guards construction, changes, taps and drawing.
 */
#include "platform/ui/View.h"

#include "platform/foundation/MainThread.h"
#include "platform/ui/TapGestureRecognizer.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {
// Only ever increases, so each view made in a run gets its own id for viewWithId to find.
std::uint64_t nextViewId = 1;
std::uint64_t globalChanges = 1;
// Durations of the open animation blocks, innermost last.
std::vector<Duration> animationStack;
} // namespace

std::uint64_t screenChangeCount() {
    return globalChanges;
}

const ViewClass View::kViewClass{
    "View",
    nullptr,
    {
        property<View>("frame", &View::frame, &View::setFrame),
        property<View>("hidden", &View::isHidden, &View::setHidden),
        property<View>("alpha", &View::alpha, &View::setAlpha),
        property<View>("tag", &View::tag, &View::setTag),
        property<View>("backgroundColor", &View::backgroundColor, &View::setBackgroundColor),
        property<View>("backgroundPattern", &View::backgroundPatternImage,
                       &View::setBackgroundPatternImage),
        property<View>("cornerRadius", &View::cornerRadius, &View::setCornerRadius),
        property<View>("userInteraction", &View::isUserInteractionEnabled,
                       &View::setUserInteractionEnabled),
        property<View>("autoresizing", &View::autoresizingMask, &View::setAutoresizingMask),
        property<View>("accessibilityLabel", &View::accessibilityLabel,
                       &View::setAccessibilityLabel),
        property<View>("accessibilityHint", &View::accessibilityHint, &View::setAccessibilityHint),
        // The duration of the animation block of the latest change, for the screen to play.
        readOnlyProperty<View>("animationDuration", &View::animationDuration),
        readOnlyProperty<View>("transition", &View::transition),
    }};

View::View() : View(Rect()) {}
View::View(Rect frame) : id_(nextViewId++), frame_(frame), layer_(std::make_shared<Layer>()) {
    requireMainThread("View::View");
    // The layer keeps a back pointer to its view and a frame at the origin with the view's size,
    // matching bounds().
    layer_->view_ = this;
    layer_->frame_ = Rect(0, 0, frame.width(), frame.height());
}

View::~View() {
    // Children may outlive this view through other owners, so their superview link is cleared
    // here; the layer's back pointer likewise below.
    for (auto& v : subviews_)
        v->superview_ = nullptr;
    layer_->view_ = nullptr;
}

void View::changed() {
    // Every change of a view passes here.
    requireMainThread("View::changed");
    ++changeCount_;
    ++globalChanges;
    // Outside any block this is zero, so a change made after a block closes no longer carries its
    // duration.
    animationDuration_ = Animation::currentDuration();
}

void View::layerChanged() {
    changed();
    // Comes after changed() so that disabled layer actions override any block's duration.
    if (LayerTransaction::disableActions()) animationDuration_ = Duration::zero();
}

// Shared body of the plain setters: an equal value returns early, so no change is counted.
#define QUILLET_SETTER(member, value)                                                              \
    if (member == value) return;                                                                   \
    member = value;                                                                                \
    changed();

void View::setFrame(Rect frame) {
    if (frame_ == frame) return;
    Size old = frame_.size;
    frame_ = frame;
    // A move that keeps the size skips redraw, layer resize, autoresizing and layout; a size
    // change does all four.
    if (old != frame.size) {
        needsDisplay_ = true;
        layer_->frame_ = Rect(0, 0, frame.width(), frame.height());
        if (autoresizesSubviews_) resizeSubviews(old);
    }
    changed();
    // Layout runs only after changed(), once the new frame is recorded.
    if (old != frame.size) layoutSubviews();
}

void View::resizeSubviews(Size old) {
    // Widening from 300 to 360 with a flexible left margin and width gives each a share of 30: the
    // child moves 30 right and grows 30 wider.
    float dw = frame_.width() - old.width, dh = frame_.height() - old.height;
    for (auto& child : subviews_) {
        int mask = child->autoresizingMask_;
        if (mask == AutoresizingNone) continue;
        // The change is shared among the flexible parts along each axis.
        auto share = [](float delta, bool a, bool b, bool c) {
            int parts = int(a) + int(b) + int(c);
            return parts ? delta / static_cast<float>(parts) : 0.0f;
        };
        bool left = mask & AutoresizingFlexibleLeftMargin, width = mask & AutoresizingFlexibleWidth,
             right = mask & AutoresizingFlexibleRightMargin;
        bool top = mask & AutoresizingFlexibleTopMargin, height = mask & AutoresizingFlexibleHeight,
             bottom = mask & AutoresizingFlexibleBottomMargin;
        // A flexible right or bottom margin takes a share but moves nothing, since only left, top,
        // width and height are applied.
        float sx = share(dw, left, width, right), sy = share(dh, top, height, bottom);
        Rect f = child->frame_;
        // setFrame recurses into the child's own subviews when its size changes.
        child->setFrame(Rect(f.x() + (left ? sx : 0), f.y() + (top ? sy : 0),
                             f.width() + (width ? sx : 0), f.height() + (height ? sy : 0)));
    }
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

void View::setTransition(ViewTransition transition) {
    QUILLET_SETTER(transition_, transition)
}

#undef QUILLET_SETTER

void View::addSubview(std::shared_ptr<View> view) {
    // A null view, or a view added to itself, is ignored.
    if (!view || view.get() == this) return;
    // Detaching first means re-adding an existing child moves it to the end instead of listing it
    // twice.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(std::move(view));
    changed();
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index) {
    if (!view || view.get() == this) return;
    view->removeFromSuperview();
    view->superview_ = this;
    // An index past the end appends.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), std::move(view));
    changed();
}

void View::bringSubviewToFront(View* view) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(),
                           [view](const std::shared_ptr<View>& v) { return v.get() == view; });
    // A view that is not a subview, or is already last, gives no change.
    if (it == subviews_.end() || it + 1 == subviews_.end()) return;
    // Moves the view to the end, which is the front, and keeps the order of the others.
    std::rotate(it, it + 1, subviews_.end());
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
        // The parent records the change, since its subview list is what changed.
        parent->changed();
    }
}

View* View::viewWithTag(int tag) {
    // Depth first, checking this view before its subviews, so the shallowest match on the first
    // branch wins.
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

void View::tap() {
    requireMainThread("View::tap");
    // Recognisers replace handleTap: a view with any recogniser never runs its own handler, even
    // if every recogniser is disabled.
    if (recognizers_.empty()) {
        handleTap();
        return;
    }
    auto recognizers = recognizers_; // a handler may add or remove recognisers
    for (auto& r : recognizers)
        r->recognize(*this);
}

void View::addGestureRecognizer(std::shared_ptr<TapGestureRecognizer> recognizer) {
    recognizers_.push_back(std::move(recognizer));
}

void View::setNeedsDisplay() {
    // Only the first request counts as a change; later ones before the next recording add nothing.
    if (!needsDisplay_) {
        needsDisplay_ = true;
        changed();
    }
}

const DisplayList& View::displayList() {
    requireMainThread("View::displayList");
    // Recording happens here, on demand; a view that does not draw gets an empty list and is still
    // marked clean.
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

void Animation::beginAnimations(Duration duration) {
    animationStack.push_back(duration);
}
void Animation::commitAnimations() {
    // A commit without a matching begin is ignored.
    if (!animationStack.empty()) animationStack.pop_back();
}
Duration Animation::currentDuration() {
    return animationStack.empty() ? Duration::zero() : animationStack.back();
}
// The block closes right after `changes` returns, so changes made later carry no duration.
void Animation::animateWithDuration(Duration duration, const std::function<void()>& changes) {
    beginAnimations(duration);
    changes();
    commitAnimations();
}

} // namespace quillet
