#pragma once
// What a platform service answers when an operation also yields a value: the
// value, or the error that kept it from being made.

#include <utility>
#include <variant>

#include "platform/PlatformError.h"

namespace pane {

template <class T> class Result {
public:
    Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    Result(PlatformError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return std::get<0>(state_); }
    T& value() & { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    // Only when not ok().
    const PlatformError& error() const { return std::get<1>(state_); }

private:
    std::variant<T, PlatformError> state_;
};

} // namespace pane
