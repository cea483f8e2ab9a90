#pragma once

#include "platform/reachability/ReachabilityFlags.h"

#include <any>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace quillet {

class RunLoop;
class ReachabilityTarget;

// Passed back to the callback unchanged; `info` usually identifies the watcher.
struct ReachabilityContext {
    int version = 0;
    std::any info;
};
using ReachabilityCallBack = void (*)(ReachabilityTarget& target, ReachabilityFlags flags,
                                      const std::any& info);

// A watched network target: a host name or a socket address. Reading its flags is safe from
// any thread. Once a callback is set and the target is scheduled on a run loop, the callback
// runs on that loop's thread each time the target's flags change (a routing change on the
// device or a new simulator override); it is never called after unscheduling or after the
// target is destroyed. Made by the ReachabilityService factories; shared ownership.
class ReachabilityTarget : public std::enable_shared_from_this<ReachabilityTarget> {
public:
    // nullptr for an empty name.
    static std::shared_ptr<ReachabilityTarget> createWithName(std::string_view hostName);
    // nullptr for an unknown address family.
    static std::shared_ptr<ReachabilityTarget> createWithAddress(const SocketAddress& address);

    ~ReachabilityTarget();

    // False when the flags cannot be read (the routing table cannot be asked).
    bool getFlags(ReachabilityFlags& flags) const;

    // A null callback removes the callback. False when the context version is not 0.
    bool setCallback(ReachabilityCallBack callback, const ReachabilityContext* context);
    // False when already scheduled on another loop.
    bool scheduleWithRunLoop(RunLoop& loop);
    // False when not scheduled on `loop`.
    bool unscheduleFromRunLoop(RunLoop& loop);

private:
    friend class ReachabilityService;
    explicit ReachabilityTarget(SocketAddress address, std::string hostName);

    // On the scheduled loop: reads the flags and calls the callback when they changed since
    // the last reading.
    void deliverChange();

    SocketAddress address_;
    std::string hostName_;
    mutable std::mutex mutex_;
    ReachabilityCallBack callback_ = nullptr;
    std::any info_;
    RunLoop* loop_ = nullptr;
    std::optional<ReachabilityFlags> lastFlags_;
};

} // namespace quillet
