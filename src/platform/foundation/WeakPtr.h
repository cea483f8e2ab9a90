#pragma once

#include "platform/foundation/MainThread.h"

#include <cstddef>
#include <memory>

namespace quillet {

template <typename T> class WeakPtrFactory;

// A pointer that turns null when its object is destroyed: the one way to say "call this later,
// only if the object still lives" for objects that are not shared-owned (for those, a
// std::weak_ptr does the same). Made by the object's WeakPtrFactory.
//
// Bound to the main thread: a WeakPtr may be copied on any thread and carried across threads
// (a task a worker posts to the main run loop holds one), but it is checked and followed only on
// the main thread, where its object is destroyed; get() elsewhere throws
// InternalInconsistencyException, since the answer could be out of date before it was used.
template <typename T> class WeakPtr {
public:
    WeakPtr() = default;
    WeakPtr(std::nullptr_t) {}
    // A pointer to a derived class converts to one to its base.
    template <typename U>
    WeakPtr(const WeakPtr<U>& other) : alive_(other.alive_), object_(other.object_) {}

    // The object, or null once it is gone.
    T* get() const {
        requireMainThread("WeakPtr::get");
        return alive_ && *alive_ ? object_ : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }

private:
    template <typename> friend class WeakPtr;
    friend class WeakPtrFactory<T>;
    WeakPtr(std::shared_ptr<const bool> alive, T* object)
        : alive_(std::move(alive)), object_(object) {}

    std::shared_ptr<const bool> alive_;
    T* object_ = nullptr;
};

// Hands out WeakPtrs to its owner and turns them all null when it is destroyed. Declare it as
// the owner's last member, `WeakPtrFactory<Owner> weakFactory_{this};`, so that it goes first
// and no posted call can reach a half-destroyed owner. getWeakPtr() may be called from any
// thread while the owner lives; the factory is destroyed on the main thread.
template <typename T> class WeakPtrFactory {
public:
    explicit WeakPtrFactory(T* owner) : owner_(owner) {}
    ~WeakPtrFactory() { *alive_ = false; }
    WeakPtrFactory(const WeakPtrFactory&) = delete;
    WeakPtrFactory& operator=(const WeakPtrFactory&) = delete;

    WeakPtr<T> getWeakPtr() const { return WeakPtr<T>(alive_, owner_); }

private:
    T* const owner_;
    const std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quillet
