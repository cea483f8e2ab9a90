#pragma once

#include "platform/ui/Window.h"

#include <memory>

namespace quillet {

// A window of the ad client above the application's own, at the level of the status bar. It
// starts hidden; showing it makes it the key window and remembers the window that was key
// before, which hiding makes key again. Made in shared pointers; main thread only.
class PavoWindow : public Window {
public:
    // A window as large as the main screen.
    PavoWindow();
    explicit PavoWindow(Rect frame);

    void showWindow();
    void hideWindow();
    Window* previousKeyWindow() const { return previousKeyWindow_.get(); }

private:
    void initialState();

    std::shared_ptr<Window> previousKeyWindow_;
};

} // namespace quillet
