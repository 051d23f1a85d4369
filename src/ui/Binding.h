#pragma once
// Bindings: a value read and written through two closures, so a control can
// show and change state it does not own (view state, a controller's property,
// or a computed value whose setter does something else entirely).

#include <functional>
#include <utility>

#include "foundation/Observation.h"

namespace pane::ui {

template <typename T> class Binding {
public:
    Binding() = default;
    Binding(std::function<T()> get, std::function<void(T)> set)
        : get_(std::move(get)), set_(std::move(set)) {}

    // A binding that always reads `value` and ignores writes.
    static Binding constant(T value) {
        return {[value] { return value; }, [](T) {}};
    }

    T get() const { return get_ ? get_() : T{}; }
    void set(T value) const {
        if (set_)
            set_(std::move(value));
    }
    explicit operator bool() const { return static_cast<bool>(get_); }

private:
    std::function<T()> get_;
    std::function<void(T)> set_;
};

// A binding to an observed field; the field must outlive the binding's uses.
template <typename T, typename Equal> Binding<T> bind(Observed<T, Equal>& field) {
    return {[&field] { return field.get(); }, [&field](T value) { field.set(std::move(value)); }};
}

// View state: an observed member of a view, kept while the view lives.
template <typename T> using State = Observed<T>;

} // namespace pane::ui
