#pragma once

#include "platform/ui/View.h"

namespace quillet {

enum class WindowLevel { Normal = 0, StatusBar = 1000, Alert = 2000 };

// A top-level view the application shows; higher levels lie above lower ones.
class Window : public View {
public:
    using View::View;
    const char* className() const override { return "Window"; }
    WindowLevel windowLevel() const { return level_; }
    void setWindowLevel(WindowLevel level);
    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    bool isKeyWindow() const;

private:
    WindowLevel level_ = WindowLevel::Normal;
};

} // namespace quillet
