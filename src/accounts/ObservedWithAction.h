#pragma once
// An observed field whose setter runs some work after every assignment, equal
// value or not (the store itself notifies only on a change, as any observed field).

#include <functional>
#include <utility>

#include "foundation/Observation.h"

namespace pane {

template <typename T, typename Equal = ObservedEqual<T>> class ObservedWithAction {
public:
    ObservedWithAction(T initial, ObservationRegistrar* registrar, std::function<void()> afterSet)
        : field_(std::move(initial), registrar), afterSet_(std::move(afterSet)) {}
    ObservedWithAction(const ObservedWithAction&) = delete;
    ObservedWithAction& operator=(const ObservedWithAction&) = delete;

    const T& get() const { return field_.get(); }
    operator const T&() const { return field_.get(); }
    const T& peek() const { return field_.peek(); }

    void set(T value) {
        field_.set(std::move(value));
        if (afterSet_)
            afterSet_();
    }
    ObservedWithAction& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    ObservationSubscription subscribe(std::function<void()> callback) {
        return field_.subscribe(std::move(callback));
    }

private:
    Observed<T, Equal> field_;
    std::function<void()> afterSet_;
};

} // namespace pane
