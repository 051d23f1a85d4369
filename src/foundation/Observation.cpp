#include "foundation/Observation.h"

#include <algorithm>

namespace pane {

namespace {
thread_local std::shared_ptr<ObservationTracker>* currentTracker = nullptr;
}

namespace detail {

void ObservationPoint::registerRead() const {
    if (!currentTracker || !*currentTracker)
        return;
    const auto& tracker = *currentTracker;
    std::erase_if(trackers_, [](const auto& held) { return held->fired(); });
    if (std::find(trackers_.begin(), trackers_.end(), tracker) == trackers_.end())
        trackers_.push_back(tracker);
}

void ObservationPoint::notify() {
    // Take the lists first: a handler may read (and so re-register) or subscribe.
    auto trackers = std::exchange(trackers_, {});
    for (auto& tracker : trackers)
        tracker->fire();
    auto subscribers = subscribers_;
    for (auto& [id, callback] : subscribers) {
        const bool stillThere = std::any_of(subscribers_.begin(), subscribers_.end(),
                                            [id = id](const auto& entry) { return entry.first == id; });
        if (stillThere)
            callback();
    }
}

ObservationPoint::SubscriptionId ObservationPoint::subscribe(std::function<void()> callback) {
    const auto id = nextId_++;
    subscribers_.emplace_back(id, std::move(callback));
    return id;
}

void ObservationPoint::unsubscribe(SubscriptionId id) {
    std::erase_if(subscribers_, [id](const auto& entry) { return entry.first == id; });
}

} // namespace detail

void ObservationTracker::fire() {
    if (fired_)
        return;
    fired_ = true;
    auto handler = std::move(onChange_);
    if (handler)
        handler();
}

std::shared_ptr<ObservationTracker> withObservationTracking(const std::function<void()>& apply,
                                                            std::function<void()> onChange) {
    auto tracker = std::make_shared<ObservationTracker>(std::move(onChange));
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
