#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace quillet {

void ObserverToken::reset() {
    if (remove_) {
        auto remove = std::move(remove_);
        remove_ = nullptr;
        remove();
    }
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter* center = new NotificationCenter(); // never destroyed
    return *center;
}

ObserverToken NotificationCenter::observe(std::string name, Handler handler) {
    std::lock_guard lock(mutex_);
    std::uint64_t id = nextId_++;
    observers_.push_back({id, std::move(name), std::make_shared<Handler>(std::move(handler))});
    std::weak_ptr<int> alive = alive_;
    return ObserverToken([this, id, alive] {
        if (alive.expired()) return;
        std::lock_guard lock(mutex_);
        std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
    });
}

void NotificationCenter::post(const Notification& notification) {
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> matching;
    {
        std::lock_guard lock(mutex_);
        for (const auto& o : observers_)
            if (o.name == notification.name) matching.emplace_back(o.id, o.handler);
    }
    for (auto& [id, handler] : matching) {
        bool stillObserving;
        {
            std::lock_guard lock(mutex_);
            stillObserving = std::any_of(observers_.begin(), observers_.end(),
                                         [id = id](const Observer& o) { return o.id == id; });
        }
        if (stillObserving) (*handler)(notification);
    }
}

void NotificationCenter::post(std::string name, const void* object, Dictionary userInfo) {
    post(Notification{std::move(name), object, std::move(userInfo)});
}

} // namespace quillet
