#pragma once
// The analytics sender's stand-in: it records the events it is given and sends
// nothing anywhere. Safe from any thread.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pane::analytics {

struct Event {
    std::string name;
    nlohmann::json payload;
};

// The payload is asked for when the sender takes the event (here, at once).
void sendEventLazy(const std::string& name, const std::function<nlohmann::json()>& payload);

// What was recorded, oldest first; the reset empties it.
std::vector<Event> recordedEvents();
void resetForTesting();

} // namespace pane::analytics
