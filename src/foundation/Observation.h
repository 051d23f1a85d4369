#pragma once
// Observation: fields that tell readers when they change.
//
// An observed field registers whoever reads it inside a tracking scope; a write
// that stores an equal value tells nobody, any other write tells every tracker
// that read it (each tracker once) and every subscriber. All observed state lives
// on the main queue, so nothing here locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <absl/container/inlined_vector.h>

namespace pane {

class ObservationTracker;

namespace detail {
// One observed field's list of interested parties.
class ObservationPoint {
public:
    ObservationPoint() = default;
    ObservationPoint(const ObservationPoint&) = delete;
    ObservationPoint& operator=(const ObservationPoint&) = delete;

    void registerRead() const;
    void notify();

    using SubscriptionId = std::uint64_t;
    SubscriptionId subscribe(std::function<void()> callback);
    void unsubscribe(SubscriptionId id);

private:
    // Made on the first reader or subscriber: most fields never get one, and a
    // model holds many fields.
    struct Parties {
        std::vector<std::shared_ptr<ObservationTracker>> trackers;
        // Most fields with a subscriber have one: it is kept without an allocation of its own.
        absl::InlinedVector<std::pair<SubscriptionId, std::function<void()>>, 1> subscribers;
        SubscriptionId nextId = 1;
    };
    Parties& parties() const;

    mutable std::unique_ptr<Parties> parties_;
};
} // namespace detail

// What a tracking scope collected; fires its change handler at most once.
class ObservationTracker {
public:
    explicit ObservationTracker(std::function<void()> onChange) : onChange_(std::move(onChange)) {}
    void fire();
    bool fired() const { return fired_; }
    void cancel() { fired_ = true; }

private:
    std::function<void()> onChange_;
    bool fired_ = false;
};

// Runs `apply`, recording every observed field it reads; `onChange` runs once, on
// the first later change of any of them. The fields keep the tracker alive until
// then; the returned handle can cancel it.
std::shared_ptr<ObservationTracker> withObservationTracking(const std::function<void()>& apply,
                                                            std::function<void()> onChange);

// The object-level registrar of an observable class: changes of any field the
// object registers with it are told to its subscribers too (used by tests and by
// code that reacts to "anything of this model changed").
class ObservationRegistrar {
public:
    detail::ObservationPoint& point() { return point_; }
    void willChange() { point_.notify(); }

private:
    detail::ObservationPoint point_;
};

// Keeps a subscription alive; unsubscribes when dropped.
class ObservationSubscription {
public:
    ObservationSubscription() = default;
    ObservationSubscription(detail::ObservationPoint* point, detail::ObservationPoint::SubscriptionId id)
        : point_(point), id_(id) {}
    ObservationSubscription(ObservationSubscription&& other) noexcept { *this = std::move(other); }
    ObservationSubscription& operator=(ObservationSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            point_ = std::exchange(other.point_, nullptr);
            id_ = other.id_;
        }
        return *this;
    }
    ~ObservationSubscription() { reset(); }
    void reset() {
        if (point_)
            point_->unsubscribe(id_);
        point_ = nullptr;
    }

private:
    detail::ObservationPoint* point_ = nullptr;
    detail::ObservationPoint::SubscriptionId id_ = 0;
};

template <typename T> struct ObservedEqual {
    bool operator()(const T& a, const T& b) const { return a == b; }
};

template <typename T, typename Equal = ObservedEqual<T>> class Observed {
public:
    Observed() = default;
    explicit Observed(T initial, ObservationRegistrar* registrar = nullptr)
        : value_(std::move(initial)), registrar_(registrar) {}
    Observed(const Observed&) = delete;
    Observed& operator=(const Observed&) = delete;

    const T& get() const {
        point_.registerRead();
        return value_;
    }
    operator const T&() const { return get(); }

    // Stores the value; tells observers only when it differs from the one held.
    void set(T value) {
        if (Equal{}(value_, value)) {
            value_ = std::move(value);
            return;
        }
        value_ = std::move(value);
        changed();
    }
    Observed& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // An edit in place (append, insert, remove all): always tells observers.
    template <typename F> void modify(F&& edit) {
        std::forward<F>(edit)(value_);
        changed();
    }

    // Stores without telling anybody (initializers).
    void setSilently(T value) { value_ = std::move(value); }
    // Reads without registering the reader.
    const T& peek() const { return value_; }

    ObservationSubscription subscribe(std::function<void()> callback) {
        return {&point_, point_.subscribe(std::move(callback))};
    }

private:
    void changed() {
        point_.notify();
        if (registrar_)
            registrar_->willChange();
    }

    T value_{};
    ObservationRegistrar* registrar_ = nullptr;
    mutable detail::ObservationPoint point_;
};

// Counts the notifications of one field, for tests.
class NotificationCounter {
public:
    template <typename Field> explicit NotificationCounter(Field& field) {
        subscription_ = field.subscribe([this] { ++count_; });
    }
    int count() const { return count_; }
    void reset() { count_ = 0; }

private:
    int count_ = 0;
    ObservationSubscription subscription_;
};

} // namespace pane
