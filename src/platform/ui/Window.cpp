/*
 * Implements a window's level, key-window status and root controller. Key status is kept by
 * Application: makeKeyWindow registers the window there before making it key. A new root
 * controller replaces the old one, which is hidden and its view taken out of the window.
 */
#include "platform/ui/Window.h"

#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"

#include <utility>

namespace quillet {

// Window declares no properties of its own and inherits View's.
const ViewClass Window::kViewClass{"Window", &View::kViewClass, {}};

Window::~Window() {
    // The screen stops showing it.
    Application::shared().noteChange();
}

void Window::setWindowLevel(WindowLevel level) {
    // An unchanged level does not call changed().
    if (level_ == level) return;
    level_ = level;
    changed();
}

void Window::makeKeyAndVisible() {
    makeKeyWindow();
    setHidden(false);
}

void Window::makeKeyWindow() {
    auto& app = Application::shared();
    // shared_from_this needs the window to already be held by a shared pointer.
    app.addWindow(std::static_pointer_cast<Window>(shared_from_this()));
    app.makeKeyWindow(this);
}

void Window::resignKeyWindow() {
    if (isKeyWindow()) Application::shared().makeKeyWindow(nullptr);
}

bool Window::isKeyWindow() const {
    return Application::shared().keyWindow() == this;
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
    if (controller == rootViewController_) return;
    // The field is cleared before the old controller is hidden and its view removed.
    if (auto old = std::exchange(rootViewController_, nullptr)) {
        old->setVisible(false, false);
        // The old view is removed only if it is still a direct child of this window.
        if (old->isViewLoaded() && old->view()->superview() == this)
            old->view()->removeFromSuperview();
    }
    rootViewController_ = std::move(controller);
    if (!rootViewController_) return;
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    addSubview(view);
    // The controller is shown only after its view fills the bounds and sits in the window.
    rootViewController_->setVisible(true, false);
}

} // namespace quillet
