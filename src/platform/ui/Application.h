#pragma once

#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UndoManager.h"
#include "platform/lifecycle/ApplicationNotifications.h"
#include "platform/ui/InterfaceOrientation.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillet {

class AlertView;
class AlertViewDelegate;
class Window;
class ViewController;

// The application's delegate: told of the lifecycle. Every method defaults to nothing.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillTerminate() {}
};

// The running application: its delegate, windows, shown alerts, the idle-timer flag,
// shake-to-edit and opening addresses. One per process; main thread only: its operations
// throw InternalInconsistencyException when called elsewhere.
class Application {
public:
    static Application& shared();

    ApplicationDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
        delegate_ = std::move(delegate);
    }

    bool isIdleTimerDisabled() const { return idleTimerDisabled_; }
    void setIdleTimerDisabled(bool disabled);
    bool applicationSupportsShakeToEdit() const { return shakeToEdit_; }
    void setApplicationSupportsShakeToEdit(bool on) { shakeToEdit_ = on; }

    // Opens an address in the device's browser or store; answers whether it could.
    bool openURL(const std::string& url);
    void setURLOpener(std::function<bool(const std::string&)> opener) {
        urlOpener_ = std::move(opener);
    }

    // The live windows in the order they were first shown. The application does not own its
    // windows: a window lives as long as whoever made it keeps it, and leaves this list when it
    // goes. The key window is the one last made key (none after it resigned or went).
    std::vector<std::shared_ptr<Window>> windows() const;
    Window* keyWindow() const { return keyWindow_.lock().get(); }
    void addWindow(const std::shared_ptr<Window>& window);
    // Null: no window is key.
    void makeKeyWindow(Window* window);

    const std::vector<std::shared_ptr<AlertView>>& visibleAlerts() const { return alerts_; }
    void alertShown(std::shared_ptr<AlertView> alert);
    void alertDismissed(AlertView* alert);

    // The home button: the app resigns, goes to the background (preferences are saved then)
    // and later comes back to the foreground, where it becomes active again.
    void enterBackground();
    void enterForeground();
    // The app became active (after launch and after each return to the foreground) and is
    // about to end: each tells the delegate, then posts its notification.
    void didBecomeActive();
    void willTerminate();
    bool isInBackground() const { return inBackground_; }

    // The controller that handles shake and other responder events.
    ViewController* firstResponder() const { return firstResponder_; }
    void setFirstResponder(ViewController* controller) { firstResponder_ = controller; }
    // A shake of the device: with shake-to-edit on and an action to undo, shows an alert named
    // after the first responder's newest undo action ("Undo Delete") with the buttons "Cancel"
    // and "Undo"; only "Undo" undoes it. One such alert at a time.
    void motionShake();

    // How the device is held. The interface turns with the device when the visible screen
    // supports the orientation.
    InterfaceOrientation deviceOrientation() const { return deviceOrientation_; }
    InterfaceOrientation interfaceOrientation() const { return interfaceOrientation_; }
    void setDeviceOrientation(InterfaceOrientation orientation);
    // The controller that most recently came on screen and is still there.
    ViewController* visibleController() const { return visibleController_; }
    void setVisibleController(ViewController* controller) { visibleController_ = controller; }

    // As at the start of the process: no delegate, windows or alerts (forgotten, their delegates
    // not told), in the foreground, portrait, every setting off. The change count goes on.
    void reset();

    // Bumped by every change the screen shows outside the view trees (alerts, windows).
    std::uint64_t changeCount() const { return changeCount_; }
    void noteChange() { ++changeCount_; }

private:
    std::shared_ptr<ApplicationDelegate> delegate_;
    bool idleTimerDisabled_ = false;
    bool shakeToEdit_ = false;
    bool inBackground_ = false;
    std::function<bool(const std::string&)> urlOpener_;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::vector<std::shared_ptr<AlertView>> alerts_;
    ViewController* firstResponder_ = nullptr;
    // The alert a shake brought up and its delegate, kept while the alert may be answered.
    std::shared_ptr<AlertView> undoAlert_;
    std::shared_ptr<AlertViewDelegate> undoPrompt_;
    std::uint64_t changeCount_ = 1;
    ViewController* visibleController_ = nullptr;
    InterfaceOrientation deviceOrientation_ = InterfaceOrientation::Portrait;
    InterfaceOrientation interfaceOrientation_ = InterfaceOrientation::Portrait;
};

} // namespace quillet
