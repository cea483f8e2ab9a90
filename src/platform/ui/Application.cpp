/*
 * Implements the single application object: its lifecycle steps, weakly held windows and the key
 * window, the strongly held list of shown alerts, the shake-to-undo prompt and orientation
 * tracking. Lifecycle steps tell BackgroundTasks, the delegate and NotificationCenter in a fixed
 * order. Most operations first call requireMainThread, and state changes end with noteChange so
 * changeCount moves.
 */
#include "platform/ui/Application.h"

#include "platform/foundation/Log.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/lifecycle/BackgroundTasks.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <utility>

namespace quillet {

Application& Application::shared() {
    // A function-local static is set up once, in a thread-safe way, on the first call; the object
    // is never deleted, so no destructor runs at exit.
    static Application* app = new Application(); // never destroyed
    return *app;
}

void Application::reset() {
    // What goes is destroyed once the application is fresh: a dying window or delegate may
    // still call back into it.
    auto delegate = std::exchange(delegate_, nullptr);
    auto alerts = std::exchange(alerts_, {});
    auto undoAlert = std::exchange(undoAlert_, nullptr);
    auto undoPrompt = std::exchange(undoPrompt_, nullptr);
    auto urlOpener = std::exchange(urlOpener_, nullptr);
    // Only weak entries are dropped here; the windows live on with their owners.
    windows_.clear();
    keyWindow_.reset();
    idleTimerDisabled_ = false;
    shakeToEdit_ = false;
    inBackground_ = false;
    firstResponder_ = nullptr;
    visibleController_ = nullptr;
    deviceOrientation_ = InterfaceOrientation::Portrait;
    interfaceOrientation_ = InterfaceOrientation::Portrait;
    // changeCount is bumped, not restored, so watchers still see the reset as a change.
    noteChange();
}

void Application::setIdleTimerDisabled(bool disabled) {
    requireMainThread("Application::setIdleTimerDisabled");
    // Setting the same value again is a no-op and does not bump the count.
    if (idleTimerDisabled_ == disabled) return;
    idleTimerDisabled_ = disabled;
    noteChange();
}

bool Application::openURL(const std::string& url) {
    requireMainThread("Application::openURL");
    // With no opener set, the address is only logged and the call reports failure.
    if (urlOpener_) return urlOpener_(url);
    logLine("Open URL: %s", url.c_str());
    return false;
}

// Expired windows are skipped but not pruned (this is const), so order of first addition is kept.
std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> live;
    live.reserve(windows_.size());
    for (const auto& weak : windows_)
        if (auto window = weak.lock()) live.push_back(std::move(window));
    return live;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    requireMainThread("Application::addWindow");
    // Pruning first keeps dead entries from piling up and from being compared below.
    std::erase_if(windows_, [](const std::weak_ptr<Window>& w) { return w.expired(); });
    // Adding a window already listed changes nothing and bumps nothing.
    for (const auto& known : windows_)
        if (known.lock() == window) return;
    windows_.push_back(window);
    noteChange();
}

void Application::makeKeyWindow(Window* window) {
    requireMainThread("Application::makeKeyWindow");
    keyWindow_.reset();
    // The window must already be owned by a shared_ptr for shared_from_this; the key window is
    // then held weakly and disappears when its owner drops it.
    if (window) keyWindow_ = std::static_pointer_cast<Window>(window->shared_from_this());
    noteChange();
}

void Application::alertShown(std::shared_ptr<AlertView> alert) {
    requireMainThread("Application::alertShown");
    // The strong reference keeps the alert alive while shown; there is no duplicate check.
    alerts_.push_back(std::move(alert));
    noteChange();
}

void Application::alertDismissed(AlertView* alert) {
    requireMainThread("Application::alertDismissed");
    // Every entry for this alert is removed, so an alert added twice leaves the list in one call.
    std::erase_if(alerts_,
                  [alert](const std::shared_ptr<AlertView>& a) { return a.get() == alert; });
    noteChange();
}

void Application::enterBackground() {
    requireMainThread("Application::enterBackground");
    // A second call while already in the background does nothing; otherwise BackgroundTasks hears
    // first, then the delegate resigns before entering the background, then observers, and
    // defaults are synchronized last.
    if (inBackground_) return;
    inBackground_ = true;
    BackgroundTasks::shared().applicationDidEnterBackground();
    if (delegate_) {
        delegate_->applicationWillResignActive();
        delegate_->applicationDidEnterBackground();
    }
    NotificationCenter::defaultCenter().post(kApplicationDidEnterBackgroundNotification);
    UserDefaults::standardUserDefaults().synchronize();
    noteChange();
}

void Application::enterForeground() {
    requireMainThread("Application::enterForeground");
    // Returning to the foreground ends in didBecomeActive, so the delegate hears
    // willEnterForeground and then applicationDidBecomeActive.
    if (!inBackground_) return;
    inBackground_ = false;
    BackgroundTasks::shared().applicationWillEnterForeground();
    if (delegate_) delegate_->applicationWillEnterForeground();
    NotificationCenter::defaultCenter().post(kApplicationWillEnterForegroundNotification);
    didBecomeActive();
    noteChange();
}

void Application::didBecomeActive() {
    requireMainThread("Application::didBecomeActive");
    if (delegate_) delegate_->applicationDidBecomeActive();
    NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification);
}

void Application::willTerminate() {
    requireMainThread("Application::willTerminate");
    if (delegate_) delegate_->applicationWillTerminate();
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification);
}

namespace {
// Answers the alert a shake brought up: "Undo" undoes the newest action of the controller that
// was first responder at the shake, if it still lives; "Cancel" leaves everything as it is.
class UndoPrompt final : public AlertViewDelegate {
public:
    // Index 0 is "Cancel", so the first other button, "Undo", is 1.
    static constexpr int kUndoButton = 1;
    explicit UndoPrompt(std::weak_ptr<ViewController> responder)
        : responder_(std::move(responder)) {}
    void alertViewClickedButtonAtIndex(AlertView&, int buttonIndex) override {
        if (buttonIndex != kUndoButton) return;
        // If the responder has gone since the shake, the press does nothing.
        if (auto responder = responder_.lock())
            if (UndoManager* undo = responder->undoManager()) undo->undo();
    }

private:
    std::weak_ptr<ViewController> responder_;
};
} // namespace

void Application::motionShake() {
    requireMainThread("Application::motionShake");
    // A shake is ignored unless shake-to-edit is on, there is a first responder, and its undo
    // manager has something to undo.
    if (!shakeToEdit_ || !firstResponder_) return;
    UndoManager* undo = firstResponder_->undoManager();
    if (!undo || !undo->canUndo()) return;
    // A visible undo alert blocks a second one; a dismissed one is simply replaced.
    if (undoAlert_ && undoAlert_->isVisible()) return;
    // The alert receives only a raw delegate pointer, so ownership of the prompt stays in
    // undoPrompt_.
    undoPrompt_ = std::make_shared<UndoPrompt>(firstResponder_->weak_from_this());
    undoAlert_ = std::make_shared<AlertView>(undo->undoMenuItemTitle(), "", undoPrompt_.get(),
                                             "Cancel", std::vector<std::string>{"Undo"});
    undoAlert_->show();
}

void Application::setDeviceOrientation(InterfaceOrientation orientation) {
    requireMainThread("Application::setDeviceOrientation");
    // The device orientation always updates; the interface follows only when a visible controller
    // accepts it, and stays put when none is set.
    if (orientation == deviceOrientation_) return;
    deviceOrientation_ = orientation;
    if (visibleController_ &&
        visibleController_->shouldAutorotateToInterfaceOrientation(orientation))
        interfaceOrientation_ = orientation;
    noteChange();
}

} // namespace quillet
