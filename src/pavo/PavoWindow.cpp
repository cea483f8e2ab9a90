/*
 * Builds a hidden window at status-bar level that is as large as the main screen by default.
 * Showing it takes key status and records the window that had it, and hiding gives key status back
 * to that window.
 */
#include "pavo/PavoWindow.h"

#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"

namespace quillet {

PavoWindow::PavoWindow() : PavoWindow(Screen::mainBounds()) {}

PavoWindow::PavoWindow(Rect frame) : Window(frame) {
    initialState();
}

void PavoWindow::initialState() {
    setWindowLevel(WindowLevel::StatusBar);
    setHidden(true);
}

void PavoWindow::showWindow() {
    Window* key = Application::shared().keyWindow();
    // Only another window is remembered, so showing twice keeps the first one; with no key window,
    // nullptr is remembered.
    if (key != this)
        previousKeyWindow_ =
            key ? std::static_pointer_cast<Window>(key->shared_from_this()) : nullptr;
    makeKeyAndVisible();
    setHidden(false);
}

void PavoWindow::hideWindow() {
    resignKeyWindow();
    // The remembered window stays held after hiding, until the next showWindow replaces it.
    if (previousKeyWindow_) previousKeyWindow_->makeKeyWindow();
    setHidden(true);
}

} // namespace quillet
