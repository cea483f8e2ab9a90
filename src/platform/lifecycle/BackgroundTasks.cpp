/*
 * Tracks background tasks and calls their expiration handlers once the background time allowance
 * runs out. Entering the background fixes a deadline. A single-shot timer aimed at that deadline
 * exists only while the app is in the background and at least one task is running. The timer is
 * dropped when the app returns to the foreground or the last task ends, and a later begin
 * recreates it for the time still left.
 */
#include "platform/lifecycle/BackgroundTasks.h"

namespace quillet {

BackgroundTasks& BackgroundTasks::shared() {
    // Never freed, so the reference stays valid through static destruction.
    static auto* tasks = new BackgroundTasks(); // never destroyed
    return *tasks;
}

void BackgroundTasks::applicationDidEnterBackground() {
    // A repeated call keeps the first deadline rather than granting a fresh allowance.
    if (inBackground_) return;
    inBackground_ = true;
    backgroundDeadline_ = RunLoop::main().monotonicNow() + kBackgroundTimeAllowance;
    scheduleBackgroundExpiry();
}

void BackgroundTasks::applicationWillEnterForeground() {
    inBackground_ = false;
    backgroundExpiry_.reset();
}

void BackgroundTasks::reset() {
    inBackground_ = false;
    backgroundTasks_.clear();
    backgroundExpiry_.reset();
}

BackgroundTasks::BackgroundTaskIdentifier
BackgroundTasks::beginBackgroundTaskWithExpirationHandler(std::function<void()> handler) {
    // Post-increment from 1 means kBackgroundTaskInvalid (0) is never returned.
    BackgroundTaskIdentifier identifier = nextBackgroundTask_++;
    backgroundTasks_.emplace(identifier, std::move(handler));
    scheduleBackgroundExpiry();
    return identifier;
}

void BackgroundTasks::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    backgroundTasks_.erase(identifier);
    if (backgroundTasks_.empty()) backgroundExpiry_.reset();
}

void BackgroundTasks::scheduleBackgroundExpiry() {
    if (!inBackground_ || backgroundTasks_.empty() || backgroundExpiry_) return;
    // Example: entering the background at 100 s gives a deadline of 280 s, so a task begun at 250
    // s gets a 30 s timer.
    backgroundExpiry_ =
        Timer::createSingleShot(backgroundDeadline_ - RunLoop::main().monotonicNow(),
                                [this] { expireBackgroundTasks(); });
}

void BackgroundTasks::expireBackgroundTasks() {
    backgroundExpiry_.reset();
    // A handler may end its own task or others; each expiring task is called once.
    auto expiring = std::move(backgroundTasks_);
    // clear makes the moved-from map definitely empty, so tasks begun by a handler land in a fresh
    // map.
    backgroundTasks_.clear();
    for (auto& [identifier, handler] : expiring)
        if (handler) handler();
}

} // namespace quillet
