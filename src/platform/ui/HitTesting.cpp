#include "platform/ui/HitTesting.h"

#include "platform/ui/Application.h"
#include "platform/ui/Control.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <vector>

namespace quillet {

namespace {

bool isEmpty(const Rect& r) {
    return !(r.width() > 0 && r.height() > 0);
}

Rect intersection(const Rect& a, const Rect& b) {
    float left = std::max(a.x(), b.x()), top = std::max(a.y(), b.y());
    float right = std::min(a.x() + a.width(), b.x() + b.width());
    float bottom = std::min(a.y() + a.height(), b.y() + b.height());
    return Rect(left, top, std::max(0.0f, right - left), std::max(0.0f, bottom - top));
}

// The parts of `r` outside `cut`: up to four rectangles.
void subtract(const Rect& r, const Rect& cut, std::vector<Rect>& out) {
    Rect overlap = intersection(r, cut);
    if (isEmpty(overlap)) {
        out.push_back(r);
        return;
    }
    float right = r.x() + r.width(), bottom = r.y() + r.height();
    float overlapRight = overlap.x() + overlap.width();
    float overlapBottom = overlap.y() + overlap.height();
    auto keep = [&](Rect piece) {
        if (!isEmpty(piece)) out.push_back(piece);
    };
    keep(Rect(r.x(), r.y(), r.width(), overlap.y() - r.y()));                      // above
    keep(Rect(r.x(), overlapBottom, r.width(), bottom - overlapBottom));           // below
    keep(Rect(r.x(), overlap.y(), overlap.x() - r.x(), overlap.height()));         // left
    keep(Rect(overlapRight, overlap.y(), right - overlapRight, overlap.height())); // right
}

// How far a view moves its subviews up: its scroll offset, for the views that scroll.
float scrollOffset(const View& view) {
    if (auto* table = dynamic_cast<const TableView*>(&view)) return table->contentOffset();
    if (auto* text = dynamic_cast<const TextView*>(&view)) return text->contentOffset();
    return 0;
}

bool isShown(const View& view) {
    return !view.isHidden() && view.alpha() > 0.01f;
}

bool takesTouches(const View& view) {
    return isShown(view) && view.isUserInteractionEnabled();
}

// Where a view sits on the screen and the part of it its superviews let show.
struct Placement {
    float x = 0, y = 0; // the view's origin on the screen
    Rect visible;       // clipped by the window and every superview
};

Placement place(const View& view, const Placement& parent, const View* superview) {
    float offset = superview ? scrollOffset(*superview) : 0;
    Placement p;
    p.x = parent.x + view.frame().x();
    p.y = parent.y + view.frame().y() - offset;
    Rect own(p.x, p.y, view.frame().width(), view.frame().height());
    p.visible = superview ? intersection(parent.visible, own) : own;
    return p;
}

// The application's shown windows in the order they are drawn (back to front).
std::vector<std::shared_ptr<Window>> windowsInDrawingOrder() {
    auto windows = Application::shared().windows();
    std::erase_if(windows, [](const auto& w) { return !isShown(*w); });
    std::stable_sort(windows.begin(), windows.end(), [](const auto& a, const auto& b) {
        return a->windowLevel() < b->windowLevel();
    });
    return windows;
}

// Removes from `uncovered` every part that a view drawn after `target` would take the touch at
// (views inside `target` itself do not count: a touch on them reaches the target).
class Occlusion {
public:
    Occlusion(const View& target, Rect visible) : target_(target), uncovered_{visible} {}

    void visit(View& view, const Placement& parent, const View* superview) {
        if (uncovered_.empty() || !takesTouches(view)) return;
        Placement p = place(view, parent, superview);
        if (&view == &target_) {
            passedTarget_ = true;
            return;
        }
        if (passedTarget_ && !isEmpty(p.visible)) cover(p.visible);
        for (const auto& child : view.subviews())
            visit(*child, p, &view);
    }
    bool covered() const { return uncovered_.empty(); }

private:
    void cover(const Rect& cut) {
        std::vector<Rect> rest;
        for (const Rect& r : uncovered_)
            subtract(r, cut, rest);
        uncovered_ = std::move(rest);
    }

    const View& target_;
    std::vector<Rect> uncovered_;
    bool passedTarget_ = false;
};

} // namespace

Reach reachOf(View& view) {
    auto& app = Application::shared();
    if (!app.visibleAlerts().empty()) return Reach::UnderAlert;

    std::vector<View*> chain; // the window first, the view last
    for (View* v = &view; v; v = v->superview())
        chain.push_back(v);
    std::reverse(chain.begin(), chain.end());
    auto windows = windowsInDrawingOrder();
    if (std::none_of(windows.begin(), windows.end(),
                     [&](const auto& w) { return w.get() == chain.front(); }))
        return isShown(*chain.front()) ? Reach::OffScreen : Reach::Hidden;
    for (View* v : chain)
        if (!isShown(*v)) return Reach::Hidden;
    for (View* v : chain)
        if (!v->isUserInteractionEnabled()) return Reach::TakesNoTouches;
    if (auto* control = dynamic_cast<Control*>(&view); control && !control->isEnabled())
        return Reach::Disabled;

    Placement p;
    const View* superview = nullptr;
    for (View* v : chain) {
        p = place(*v, p, superview);
        superview = v;
    }
    if (isEmpty(p.visible)) return Reach::OffScreen;

    Occlusion occlusion(view, p.visible);
    for (const auto& window : windows)
        occlusion.visit(*window, Placement{}, nullptr);
    return occlusion.covered() ? Reach::Covered : Reach::Touchable;
}

} // namespace quillet
