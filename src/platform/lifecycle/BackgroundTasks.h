#pragma once

#include "platform/foundation/RunLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace quillet {

// Background tasks: work that may go on after the app went to the background. Each stay in the
// background grants kBackgroundTimeAllowance on the main run loop's monotonic clock; when they
// run out, the expiration handler of every task still running is called on the main thread,
// and the task ends. Returning to the foreground stops the count. The application says when
// the app enters the background and when it comes back. One per process; main thread only.
class BackgroundTasks {
public:
    using BackgroundTaskIdentifier = std::uint64_t;
    static constexpr BackgroundTaskIdentifier kBackgroundTaskInvalid = 0;
    static constexpr Duration kBackgroundTimeAllowance = std::chrono::seconds(180);

    static BackgroundTasks& shared();

    BackgroundTaskIdentifier
    beginBackgroundTaskWithExpirationHandler(std::function<void()> handler);
    // Ending an ended or unknown task does nothing.
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    std::size_t backgroundTaskCount() const { return backgroundTasks_.size(); }

    // The app went to the background (the count starts) or came back (it stops).
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();

    // As at the start of the process: in the foreground, no tasks (their handlers are not
    // called). Identifiers are never handed out twice.
    void reset();

private:
    void scheduleBackgroundExpiry();
    void expireBackgroundTasks();

    bool inBackground_ = false;
    std::map<BackgroundTaskIdentifier, std::function<void()>> backgroundTasks_;
    BackgroundTaskIdentifier nextBackgroundTask_ = 1;
    MonotonicTime backgroundDeadline_;
    std::unique_ptr<Timer> backgroundExpiry_;
};

} // namespace quillet
