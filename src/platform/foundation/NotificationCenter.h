#pragma once

#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillet {

struct Notification {
    std::string name;
    const void* object = nullptr; // the sender, compared by identity only
    Dictionary userInfo;
};

class NotificationCenter;

// Keeps one observation alive; destroying (or resetting) the token removes the observer.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&&) noexcept = default;
    // Taking another observation ends the one held before.
    ObserverToken& operator=(ObserverToken&& other) noexcept {
        if (this != &other) {
            reset();
            remove_ = std::move(other.remove_);
            other.remove_ = nullptr;
        }
        return *this;
    }
    ~ObserverToken() { reset(); }
    void reset();
    explicit operator bool() const { return static_cast<bool>(remove_); }

private:
    friend class NotificationCenter;
    explicit ObserverToken(std::function<void()> remove) : remove_(std::move(remove)) {}
    std::function<void()> remove_;
};

// Delivers notifications synchronously, on the posting thread, to every observer of the name.
// Observing and posting are safe from any thread; an observer removed during a post is not
// called afterwards.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    using Handler = std::function<void(const Notification&)>;
    // Observes `name` from any sender.
    [[nodiscard]] ObserverToken observe(std::string name, Handler handler);
    void post(const Notification& notification);
    void post(std::string name, const void* object = nullptr, Dictionary userInfo = {});

private:
    // The observers, shared with the tokens: a token that outlives its center finds it gone.
    struct Registry;
    std::shared_ptr<Registry> registry_;
};

} // namespace quillet
