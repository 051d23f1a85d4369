/*
 * Keeps the sent events in one process-wide list behind a mutex; readers get a copy, which later
 * sends or a reset leave unchanged.
 */
#include "platform/Analytics.h"

#include <mutex>

#include "foundation/SharedInstance.h"

namespace pane::analytics {

namespace {
struct Recorder {
    std::mutex mutex;
    std::vector<Event> events;
};
Recorder& recorder() {
    static Recorder shared;
    return shared;
}
const SharedStateReset resetsWithInstances(&resetForTesting);
} // namespace

void sendEventLazy(const std::string& name, const std::function<nlohmann::json()>& payload) {
    // Built before the lock is taken, so a payload function may itself send an event without
    // deadlock; an empty function gives a JSON null.
    Event event{name, payload ? payload() : nlohmann::json()};
    std::lock_guard lock(recorder().mutex);
    recorder().events.push_back(std::move(event));
}

std::vector<Event> recordedEvents() {
    std::lock_guard lock(recorder().mutex);
    return recorder().events;
}

void resetForTesting() {
    std::lock_guard lock(recorder().mutex);
    recorder().events.clear();
}

} // namespace pane::analytics
