/*
 * Ties reads of a field to the tracking scope now running, and carries changes back to it.
 * withObservationTracking puts its tracker in a thread-local slot while apply runs; registerRead
 * finds it there and stores a shared reference with the field. A later notify takes those
 * references out, fires them, and then calls the subscribers, which stay registered.
 */
#include "foundation/Observation.h"

#include <algorithm>

namespace pane {

namespace {
thread_local std::shared_ptr<ObservationTracker>* currentTracker = nullptr;
}

namespace detail {

ObservationPoint::Parties& ObservationPoint::parties() const {
    if (!parties_)
        parties_ = std::make_unique<Parties>();
    return *parties_;
}

void ObservationPoint::registerRead() const {
    if (!currentTracker || !*currentTracker)
        return;
    const auto& tracker = *currentTracker;
    auto& trackers = parties().trackers;
    // Also clears out cancelled trackers, since cancel() sets the same flag as firing.
    std::erase_if(trackers, [](const auto& held) { return held->fired(); });
    if (std::find(trackers.begin(), trackers.end(), tracker) == trackers.end())
        trackers.push_back(tracker);
}

void ObservationPoint::notify() {
    if (!parties_)
        return;
    // Take the lists first: a handler may read (and so re-register) or subscribe.
    auto trackers = std::exchange(parties_->trackers, {});
    for (auto& tracker : trackers)
        tracker->fire();
    // Iterates over a copy because a callback may change the list. If callback 1 unsubscribes 2,
    // the id check skips 2; a subscriber added meanwhile is first called on the next notify.
    auto subscribers = parties_->subscribers;
    for (auto& [id, callback] : subscribers) {
        const auto& current = parties_->subscribers;
        const bool stillThere = std::any_of(current.begin(), current.end(),
                                            [id = id](const auto& entry) { return entry.first == id; });
        if (stillThere)
            callback();
    }
}

ObservationPoint::SubscriptionId ObservationPoint::subscribe(std::function<void()> callback) {
    auto& held = parties();
    const auto id = held.nextId++;
    held.subscribers.emplace_back(id, std::move(callback));
    return id;
}

void ObservationPoint::unsubscribe(SubscriptionId id) {
    if (!parties_)
        return;
    auto& subscribers = parties_->subscribers;
    subscribers.erase(std::remove_if(subscribers.begin(), subscribers.end(),
                                     [id](const auto& entry) { return entry.first == id; }),
                      subscribers.end());
}

} // namespace detail

void ObservationTracker::fire() {
    if (fired_)
        return;
    // Set before the handler runs, so a change made inside it cannot fire this tracker again.
    fired_ = true;
    auto handler = std::move(onChange_);
    if (handler)
        handler();
}

std::shared_ptr<ObservationTracker> withObservationTracking(const std::function<void()>& apply,
                                                            std::function<void()> onChange) {
    auto tracker = std::make_shared<ObservationTracker>(std::move(onChange));
    // Scopes nest: reads inside the inner one register with its tracker only, and the outer one
    // resumes afterwards, even when apply throws.
    auto* outer = currentTracker;
    currentTracker = &tracker;
    try {
        apply();
    } catch (...) {
        currentTracker = outer;
        throw;
    }
    currentTracker = outer;
    return tracker;
}

} // namespace pane
