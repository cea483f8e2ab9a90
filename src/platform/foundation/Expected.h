#pragma once

#include "platform/foundation/Error.h"

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace quillet {

template <typename T> class Expected;

namespace detail {
// What an Expected<T> may be made from as its value: whatever makes a T, but not an Error.
template <typename U, typename T>
concept ExpectedValueSource =
    std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Error> &&
    !std::is_same_v<std::decay_t<U>, Expected<T>>;
// Anything but an Expected<T>: what an Expected<T> compares with as with its value.
template <typename U, typename T>
concept NotExpected = !std::is_same_v<std::decay_t<U>, Expected<T>>;
} // namespace detail

// What a fallible call of the platform answers: its value, or the Error that kept it from
// making one. Shaped like C++23's std::expected (has_value, value, error, value_or), so that it
// reads as an optional that knows why it is empty. Reading the value of an error, or the error
// of a value, is a programming error and throws InternalInconsistencyException. Expected<void>
// is the form for calls that make nothing: success, or an Error.
template <typename T> class [[nodiscard]] Expected {
    static_assert(!std::is_same_v<std::remove_cv_t<T>, Error>, "an Error is not a value");

public:
    // From anything a T can be made of, as a T would be.
    template <detail::ExpectedValueSource<T> U = T>
    Expected(U&& value) : state_(std::in_place_index<0>, std::forward<U>(value)) {}
    Expected(Error error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool has_value() const { return state_.index() == 0; }
    explicit operator bool() const { return has_value(); }

    T& value() & {
        requireValue();
        return std::get<0>(state_);
    }
    const T& value() const& {
        requireValue();
        return std::get<0>(state_);
    }
    T&& value() && {
        requireValue();
        return std::move(std::get<0>(state_));
    }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

    template <typename U> T value_or(U&& fallback) const& {
        return has_value() ? std::get<0>(state_) : static_cast<T>(std::forward<U>(fallback));
    }
    template <typename U> T value_or(U&& fallback) && {
        return has_value() ? std::move(std::get<0>(state_))
                           : static_cast<T>(std::forward<U>(fallback));
    }

    const Error& error() const& {
        if (has_value()) throw InternalInconsistencyException("Expected::error read on a value");
        return std::get<1>(state_);
    }

    // Equal to a value when it holds one equal to it, as std::expected.
    template <detail::NotExpected<T> U>
    friend bool operator==(const Expected& held, const U& value) {
        return held.has_value() && std::get<0>(held.state_) == value;
    }

private:
    void requireValue() const {
        if (!has_value())
            throw InternalInconsistencyException("Expected::value read on an error: " +
                                                 std::get<1>(state_).message());
    }

    std::variant<T, Error> state_;
};

template <> class [[nodiscard]] Expected<void> {
public:
    Expected() = default;
    Expected(Error error) : error_(std::move(error)) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    // For callers that cannot go on after a failure: throws InternalInconsistencyException
    // with the error's message.
    void value() const {
        if (error_)
            throw InternalInconsistencyException("Expected::value read on an error: " +
                                                 error_->message());
    }

    const Error& error() const& {
        if (!error_) throw InternalInconsistencyException("Expected::error read on a success");
        return *error_;
    }

private:
    std::optional<Error> error_;
};

} // namespace quillet
