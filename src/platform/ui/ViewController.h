#pragma once

#include "platform/foundation/Expected.h"
#include "platform/foundation/UndoManager.h"
#include "platform/foundation/WeakPtr.h"
#include "platform/ui/Control.h"
#include "platform/ui/InterfaceOrientation.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace quillet {

enum class Animated { No, Yes };
enum class ModalTransitionStyle { CoverVertical, FlipHorizontal, CrossDissolve };

// Manages one screen: its view (built from an interface file when it has one), the lifecycle
// callbacks and modal presentation. Outlets and actions named by the interface file are bound
// to what the subclass registered under those names; a name that cannot be bound is a hard
// error. Presentation and dismissal complete on the next turn of the main run loop, never
// inside the call; their completion actions run then, on the main thread. Main thread only:
// loading, showing, presenting and dismissing elsewhere throw InternalInconsistencyException.
class ViewController : public std::enable_shared_from_this<ViewController> {
public:
    explicit ViewController(std::string interfaceName = "");
    virtual ~ViewController();
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    const std::string& interfaceName() const { return interfaceName_; }
    // Loads the view first if needed (then viewDidLoad runs).
    std::shared_ptr<View> view();
    bool isViewLoaded() const { return view_ != nullptr; }
    // Drops the view (as under memory pressure); viewDidUnload runs.
    void unloadView();

    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewDidUnload() {}

    // Binding by name, used by the interface loader; a failed outlet binding says why.
    Expected<void> bindOutlet(const std::string& name, const std::shared_ptr<View>& view);
    bool bindAction(const std::string& name, Control& control);
    bool hasOutlet(const std::string& name) const { return outlets_.count(name) != 0; }

    ModalTransitionStyle modalTransitionStyle() const { return transition_; }
    void setModalTransitionStyle(ModalTransitionStyle style) { transition_ = style; }
    void presentModalViewController(std::shared_ptr<ViewController> controller, Animated animated,
                                    std::function<void()> completion = nullptr);
    void dismissModalViewController(Animated animated, std::function<void()> completion = nullptr);
    ViewController* presentedViewController() const { return presented_.get(); }
    ViewController* presentingViewController() const { return presenting_; }
    // The controller whose view is on screen now: the end of the chain of presentations.
    ViewController* visibleViewController();
    bool isVisible() const { return visible_; }
    // Puts the view in a window (or takes it off) and runs the appearance callbacks. A screen
    // that comes on without being presented (the root of a window of its own) hands the
    // application's visible screen back to the one it came over when it goes.
    void setVisible(bool visible, bool animated);

    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    virtual UndoManager* undoManager() { return nullptr; }
    // Orientations the screen supports (portrait only unless overridden).
    virtual bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation orientation) const {
        return orientation == InterfaceOrientation::Portrait;
    }

protected:
    // For loadView overrides that build their view in code.
    void setView(std::shared_ptr<View> view) { view_ = std::move(view); }
    // Registers an outlet slot of a given view class; the loader fills it.
    template <typename T> void outlet(const std::string& name, std::shared_ptr<T>& slot) {
        outlets_[name] = [&slot](const std::shared_ptr<View>& view) {
            auto typed = std::dynamic_pointer_cast<T>(view);
            if (!typed) return false;
            slot = std::move(typed);
            return true;
        };
    }
    void action(const std::string& name, std::function<void(View* sender)> handler) {
        actions_[name] = std::move(handler);
    }

private:
    void showPresented(std::shared_ptr<ViewController> controller, bool animated,
                       std::function<void()> completion);

    std::string interfaceName_;
    std::shared_ptr<View> view_;
    std::map<std::string, std::function<bool(const std::shared_ptr<View>&)>> outlets_;
    std::map<std::string, std::function<void(View*)>> actions_;
    ModalTransitionStyle transition_ = ModalTransitionStyle::CoverVertical;
    std::shared_ptr<ViewController> presented_;
    ViewController* presenting_ = nullptr;
    std::weak_ptr<ViewController> shownOver_;
    bool visible_ = false;
    WeakPtrFactory<ViewController> weakFactory_{this};
};

} // namespace quillet
