#pragma once

#include "platform/ui/View.h"

#include <memory>

namespace quillet {

class ViewController;

// Levels of windows: the application's own windows, windows above them at the level of the
// status bar (ads, in-app sheets), and alerts above everything.
enum class WindowLevel { Normal = 0, StatusBar = 1000, Alert = 2000 };

// A top-level view the application shows; higher levels lie above lower ones. Windows are made
// in shared pointers and are not owned by the application. Main thread only.
class Window : public View {
public:
    using View::View;
    ~Window() override;
    static const ViewClass kViewClass;
    const ViewClass& viewClass() const override { return kViewClass; }
    WindowLevel windowLevel() const { return level_; }
    void setWindowLevel(WindowLevel level);
    // Shows the window and makes it the application's key window.
    void makeKeyAndVisible();
    // Makes it the application's key window without showing it.
    void makeKeyWindow();
    // Gives up key status: afterwards no window is key until one is made key.
    void resignKeyWindow();
    bool isKeyWindow() const;

    // The controller whose view fills the window; the window owns it. Setting one puts its view
    // in the window and shows it; the controller it replaces disappears and leaves the window.
    ViewController* rootViewController() const { return rootViewController_.get(); }
    void setRootViewController(std::shared_ptr<ViewController> controller);

private:
    WindowLevel level_ = WindowLevel::Normal;
    std::shared_ptr<ViewController> rootViewController_;
};

} // namespace quillet
