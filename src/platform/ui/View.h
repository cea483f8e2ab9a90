#pragma once

#include "platform/foundation/Time.h"
#include "platform/gfx/Color.h"
#include "platform/gfx/DisplayList.h"
#include "platform/gfx/Geometry.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ViewClass.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quillet {

// Every property change of any view bumps this counter, so the screen knows when to send a
// new snapshot without walking the tree.
std::uint64_t screenChangeCount();

class TapGestureRecognizer;

// Which edges and sizes of a view follow its superview's size.
enum AutoresizingMask : int {
    AutoresizingNone = 0,
    AutoresizingFlexibleLeftMargin = 1 << 0,
    AutoresizingFlexibleWidth = 1 << 1,
    AutoresizingFlexibleRightMargin = 1 << 2,
    AutoresizingFlexibleTopMargin = 1 << 3,
    AutoresizingFlexibleHeight = 1 << 4,
    AutoresizingFlexibleBottomMargin = 1 << 5,
};

// How a view came on screen as a modal screen; the renderer plays the matching transition.
enum class ViewTransition { None, CoverVertical, FlipHorizontal, CrossDissolve };
constexpr std::array<std::string_view, 4> propertyNames(ViewTransition) {
    return {"", "cover", "flip", "dissolve"};
}

// A rectangle of the screen with its subviews. Views are owned by their superview (and by
// whoever else holds a shared_ptr); the superview link is weak. Each change of a property
// bumps the view's change count, which the screen uses to send only what changed.
// Main thread only: making, changing, tapping or drawing a view elsewhere throws
// InternalInconsistencyException.
class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The class interface files name and the screen draws it as, with its properties.
    static const ViewClass kViewClass;
    virtual const ViewClass& viewClass() const { return kViewClass; }
    // The class's name ("View", "Label", "Button", ...).
    const char* className() const { return viewClass().name(); }
    std::uint64_t id() const { return id_; }
    std::uint64_t changeCount() const { return changeCount_; }

    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return Rect(0, 0, frame_.width(), frame_.height()); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    float alpha() const { return alpha_; }
    void setAlpha(float alpha);
    const std::optional<Color>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::optional<Color> color);
    // A background made by tiling a bundle image.
    const std::string& backgroundPatternImage() const { return backgroundPatternImage_; }
    void setBackgroundPatternImage(std::string image);
    // The corner radius of the view's layer.
    float cornerRadius() const { return layer_->cornerRadius(); }
    void setCornerRadius(float radius) { layer_->setCornerRadius(radius); }
    // The view's backing layer: its corner radius, gradient colours and sublayers.
    Layer& layer() { return *layer_; }
    const Layer& layer() const { return *layer_; }
    int tag() const { return tag_; }
    void setTag(int tag);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);
    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int mask);
    // Whether subviews follow this view's size changes by their autoresizing masks.
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(std::string label);
    const std::string& accessibilityHint() const { return accessibilityHint_; }
    void setAccessibilityHint(std::string hint);
    // The name the interface file gave this view, if any.
    const std::string& outletName() const { return outletName_; }
    void setOutletName(std::string name) { outletName_ = std::move(name); }

    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    View* superview() const { return superview_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void bringSubviewToFront(View* view);
    void removeFromSuperview();
    // This view or the first descendant (depth first) with the tag.
    View* viewWithTag(int tag);
    View* viewWithOutlet(const std::string& name);
    View* viewWithId(std::uint64_t id);

    // Drawing: views that draw themselves override drawRect; setNeedsDisplay asks for a new
    // display list, made the next time someone asks for it.
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    virtual bool drawsContent() const { return false; }
    virtual void drawRect(GraphicsContext& context, Rect rect) {}
    // The view's current drawing, recorded again first if needed.
    const DisplayList& displayList();

    // Touch input from the screen (a tap inside the view): the view's tap recognisers fire if
    // it has any, otherwise the view handles the tap itself.
    void tap();
    virtual void handleTap() {}
    void addGestureRecognizer(std::shared_ptr<TapGestureRecognizer> recognizer);
    const std::vector<std::shared_ptr<TapGestureRecognizer>>& gestureRecognizers() const {
        return recognizers_;
    }

    // The duration of the animation block the latest change was made in (zero: none).
    Duration animationDuration() const { return animationDuration_; }
    ViewTransition transition() const { return transition_; }
    void setTransition(ViewTransition transition);

    // A change of the backing layer or one of its sublayers.
    void layerChanged();

    // Places subviews and sublayers for the view's size. Runs when the size changes; views
    // that scroll also run it when their content moves.
    virtual void layoutSubviews() {}

protected:
    void changed();

private:
    void resizeSubviews(Size old);

    std::uint64_t id_;
    std::uint64_t changeCount_ = 1;
    Rect frame_;
    bool hidden_ = false;
    float alpha_ = 1;
    std::optional<Color> backgroundColor_;
    std::string backgroundPatternImage_;
    std::shared_ptr<Layer> layer_;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    int autoresizingMask_ = 0;
    bool autoresizesSubviews_ = true;
    std::vector<std::shared_ptr<TapGestureRecognizer>> recognizers_;
    Duration animationDuration_{0};
    ViewTransition transition_ = ViewTransition::None;
    std::string accessibilityLabel_;
    std::string accessibilityHint_;
    std::string outletName_;
    std::vector<std::shared_ptr<View>> subviews_;
    View* superview_ = nullptr;
    bool needsDisplay_ = true;
    DisplayList displayList_;
};

// An animation block: changes made inside it take effect at once and carry the block's
// duration for the screen to animate.
class Animation {
public:
    static void beginAnimations(Duration duration = std::chrono::milliseconds(200));
    static void commitAnimations();
    // Duration of the innermost open block, zero outside any block.
    static Duration currentDuration();
    // Runs `changes` inside an animation block of `duration`.
    static void animateWithDuration(Duration duration, const std::function<void()>& changes);
};

} // namespace quillet
