/*
 * Loads a controller's view lazily, binds interface-file outlets and actions by name, and keeps
 * Application's visible controller and first responder in step with this controller. Presenting
 * links the two controllers and loads the presented view at once, then posts showPresented to the
 * main run loop. Dismissing takes presented_ out at once, then posts a closure that hides and
 * detaches the presented view and shows the presenter again.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/Error.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/InterfaceLoader.h"
#include "platform/ui/Window.h"

namespace quillet {

namespace {
constexpr const char* kInterfaceErrorDomain = "QuilletInterfaceErrorDomain";

// CoverVertical, and any value not listed, maps to ViewTransition::CoverVertical.
ViewTransition transitionFor(ModalTransitionStyle style) {
    switch (style) {
    case ModalTransitionStyle::FlipHorizontal:
        return ViewTransition::FlipHorizontal;
    case ModalTransitionStyle::CrossDissolve:
        return ViewTransition::CrossDissolve;
    case ModalTransitionStyle::CoverVertical:
        break;
    }
    return ViewTransition::CoverVertical;
}
} // namespace

ViewController::ViewController(std::string interfaceName)
    : interfaceName_(std::move(interfaceName)) {}

// Clears the application's pointers to this controller so they do not point at a destroyed object.
ViewController::~ViewController() {
    auto& app = Application::shared();
    if (app.firstResponder() == this) app.setFirstResponder(nullptr);
    if (app.visibleController() == this) app.setVisibleController(nullptr);
}

std::shared_ptr<View> ViewController::view() {
    requireMainThread("ViewController::view");
    // Loading happens once: loadView, then a 320×460 plain view if loadView set none, then
    // viewDidLoad with view_ already set.
    if (!view_) {
        loadView();
        if (!view_) view_ = std::make_shared<View>(Rect(0, 0, 320, 460));
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView() {
    // With no interface name, view_ stays null and view() falls back to the plain view.
    if (interfaceName_.empty()) return;
    view_ = InterfaceLoader::load(interfaceName_, *this);
}

void ViewController::unloadView() {
    requireMainThread("ViewController::unloadView");
    if (!view_) return;
    view_->removeFromSuperview();
    // Once reset, the next view() call loads again and viewDidLoad runs again.
    view_.reset();
    viewDidUnload();
}

Expected<void> ViewController::bindOutlet(const std::string& name,
                                          const std::shared_ptr<View>& view) {
    // Error 1 means no outlet<T>() call registered this name. Error 2 means the registered slot's
    // dynamic_pointer_cast rejected the view's class.
    auto it = outlets_.find(name);
    if (it == outlets_.end())
        return Error::make(kInterfaceErrorDomain, 1,
                           "the controller has no outlet named \"" + name + "\"");
    if (!it->second(view))
        return Error::make(kInterfaceErrorDomain, 2,
                           "outlet \"" + name + "\" cannot hold a " + view->className());
    return {};
}

bool ViewController::bindAction(const std::string& name, Control& control) {
    auto it = actions_.find(name);
    // An unknown action name only returns false, with no error detail.
    if (it == actions_.end()) return false;
    control.addAction(it->second);
    return true;
}

ViewController* ViewController::visibleViewController() {
    ViewController* c = this;
    // Follows presented_ links to the last controller, or returns this controller if nothing is
    // presented.
    while (c->presented_)
        c = c->presented_.get();
    return c;
}

void ViewController::setVisible(bool visible, bool animated) {
    requireMainThread("ViewController::setVisible");
    // Asking for the current state again is a no-op, so the appearance callbacks never run twice
    // in a row.
    if (visible_ == visible) return;
    auto& app = Application::shared();
    if (visible) {
        viewWillAppear(animated);
        visible_ = true;
        view()->setHidden(false);
        ViewController* current = app.visibleController();
        // Only a screen that was not presented records the screen it covers. The weak pointer does
        // not keep that screen alive.
        if (!presenting_ && current && current != this) shownOver_ = current->weak_from_this();
        app.setVisibleController(this);
        viewDidAppear(animated);
    } else {
        viewWillDisappear(animated);
        visible_ = false;
        // The visible controller is handed back only if it is still this one. The presenter comes
        // first, then the covered screen; if that screen has expired, the visible controller
        // becomes null.
        if (app.visibleController() == this)
            app.setVisibleController(presenting_ ? presenting_ : shownOver_.lock().get());
        viewDidDisappear(animated);
    }
    Application::shared().noteChange();
}

void ViewController::presentModalViewController(std::shared_ptr<ViewController> controller,
                                                Animated animated,
                                                std::function<void()> completion) {
    requireMainThread("ViewController::presentModalViewController");
    // A null controller, or a second presentation while one is active, is ignored without calling
    // completion.
    if (!controller || presented_) return;
    presented_ = controller;
    controller->presenting_ = this;
    controller->view(); // loads now, so outlets exist before it shows
    Application::shared().noteChange();
    // Bound to a weak pointer to this controller rather than to this. The moved controller pointer
    // keeps the presented controller alive until the call runs.
    RunLoop::main().post(weakFactory_.getWeakPtr(), &ViewController::showPresented,
                         std::move(controller), animated == Animated::Yes, std::move(completion));
}

void ViewController::showPresented(std::shared_ptr<ViewController> controller, bool isAnimated,
                                   std::function<void()> completion) {
    // If it was dismissed or replaced before this turn, nothing is shown and completion is not
    // called.
    if (presented_ != controller) return;
    // Hiding the presenter first lets the presented controller's setVisible(true) take over as the
    // application's visible controller.
    setVisible(false, isAnimated);
    // The presented screen covers the presenter's in the same window.
    View* window = view().get();
    // Climbs to the topmost ancestor of the presenter's view.
    while (window->superview())
        window = window->superview();
    // If the top ancestor is not a Window, the key window is used when there is one; otherwise the
    // view is added to that ancestor.
    if (!dynamic_cast<Window*>(window) && Application::shared().keyWindow())
        window = Application::shared().keyWindow();
    auto shown = controller->view();
    // The presented view takes the presenter view's frame.
    shown->setFrame(view()->frame());
    shown->setTransition(isAnimated ? transitionFor(controller->modalTransitionStyle())
                                    : ViewTransition::None);
    window->addSubview(shown);
    controller->setVisible(true, isAnimated);
    if (completion) completion();
}

void ViewController::dismissModalViewController(Animated animated,
                                                std::function<void()> completion) {
    requireMainThread("ViewController::dismissModalViewController");
    // A presented controller asks its presenter to dismiss it.
    if (!presented_ && presenting_) {
        presenting_->dismissModalViewController(animated, std::move(completion));
        return;
    }
    if (!presented_) return;
    auto controller = std::move(presented_);
    presented_.reset();
    bool isAnimated = animated == Animated::Yes;
    Application::shared().noteChange();
    // The dismissed screen goes even when its presenter went first.
    RunLoop::main().post([weak = weakFactory_.getWeakPtr(), controller, isAnimated,
                          completion = std::move(completion)] {
        controller->setVisible(false, isAnimated);
        // Clearing the back link stops a later dismiss on the dismissed controller from forwarding
        // to this presenter.
        controller->presenting_ = nullptr;
        if (controller->isViewLoaded()) controller->view()->removeFromSuperview();
        // If the presenter is gone, it is not shown again and completion is not called.
        ViewController* self = weak.get();
        if (!self) return;
        self->setVisible(true, isAnimated);
        if (completion) completion();
    });
}

bool ViewController::becomeFirstResponder() {
    requireMainThread("ViewController::becomeFirstResponder");
    // The base class returns false here, so a plain controller always refuses.
    if (!canBecomeFirstResponder()) return false;
    Application::shared().setFirstResponder(this);
    return true;
}

bool ViewController::resignFirstResponder() {
    requireMainThread("ViewController::resignFirstResponder");
    // This returns true even when the controller was not the first responder.
    if (Application::shared().firstResponder() == this)
        Application::shared().setFirstResponder(nullptr);
    return true;
}

bool ViewController::isFirstResponder() const {
    return Application::shared().firstResponder() == this;
}

} // namespace quillet
