/*
 * Keeps observers, each a name and a handler with a unique id, in a registry shared by the center
 * and the tokens it returns. observe() appends an entry and returns a token whose callback erases
 * that id. post() copies the matching handlers under the lock and calls them after releasing it,
 * checking first that each one is still registered.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace quillet {

// remove_ is emptied before the call, so a reset reached again during removal finds nothing and
// the removal runs once.
void ObserverToken::reset() {
    if (remove_) {
        auto remove = std::move(remove_);
        remove_ = nullptr;
        remove();
    }
}

struct NotificationCenter::Registry {
    struct Observer {
        std::uint64_t id;
        std::string name;
        std::shared_ptr<Handler> handler;
    };
    std::mutex mutex;
    std::vector<Observer> observers;
    std::uint64_t nextId = 1;

    bool observes(std::uint64_t id) {
        std::lock_guard lock(mutex);
        return std::any_of(observers.begin(), observers.end(),
                           [id](const Observer& o) { return o.id == id; });
    }
    void remove(std::uint64_t id) {
        std::lock_guard lock(mutex);
        std::erase_if(observers, [id](const Observer& o) { return o.id == id; });
    }
};

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // never destroyed
    return *center;
}

NotificationCenter::NotificationCenter() : registry_(std::make_shared<Registry>()) {}
NotificationCenter::~NotificationCenter() = default;

ObserverToken NotificationCenter::observe(std::string name, Handler handler) {
    std::lock_guard lock(registry_->mutex);
    std::uint64_t id = registry_->nextId++;
    registry_->observers.push_back(
        {id, std::move(name), std::make_shared<Handler>(std::move(handler))});
    // Ids start at 1 and are never reused, so a stale token can never remove a later observer of
    // the same name.
    return ObserverToken([weak = std::weak_ptr<Registry>(registry_), id] {
        if (auto registry = weak.lock()) registry->remove(id);
    });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(registry_->mutex);
        for (const auto& o : registry_->observers)
            if (o.name == notification.name) matching.emplace_back(o.id, o.handler);
    }
    // Handlers run without the lock, so they may observe, post or drop tokens; the shared_ptr
    // keeps each handler alive through its call even if it is removed meanwhile.
    for (auto& [id, handler] : matching)
        if (registry_->observes(id)) (*handler)(notification);
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

} // namespace quillet
