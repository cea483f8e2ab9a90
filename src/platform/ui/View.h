#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/DisplayList.h"
#include "platform/gfx/Geometry.h"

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

// A rectangle of the screen with its subviews. Views are owned by their superview (and by
// whoever else holds a shared_ptr); the superview link is weak. Each change of a property
// bumps the view's change count, which the screen uses to send only what changed.
// Main thread only.
class View : public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(Rect frame);
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // The kind the screen draws it as ("View", "Label", "Button", ...).
    virtual const char* className() const { return "View"; }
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
    float cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(float radius);
    int tag() const { return tag_; }
    void setTag(int tag);
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled);
    int autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(int mask);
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

    // Touch input from the screen (a tap inside the view).
    virtual void handleTap() {}

protected:
    void changed();

private:
    std::uint64_t id_;
    std::uint64_t changeCount_ = 1;
    Rect frame_;
    bool hidden_ = false;
    float alpha_ = 1;
    std::optional<Color> backgroundColor_;
    std::string backgroundPatternImage_;
    float cornerRadius_ = 0;
    int tag_ = 0;
    bool userInteractionEnabled_ = true;
    int autoresizingMask_ = 0;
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
    static void beginAnimations(double duration = 0.2);
    static void commitAnimations();
    // Duration of the innermost open block, 0 outside any block.
    static double currentDuration();
};

} // namespace quillet
