#pragma once
// The machine file's "interApplicationEvents" section: the events the pane has
// sent, and the statuses a test can give each step of a send (a target
// descriptor made, an event made, the event sent).

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct InterApplicationEventsSection {
    static constexpr const char* key = "interApplicationEvents";

    struct SentEvent {
        std::string eventClass;       // "aevt"
        std::string eventID;          // "rlgo"
        std::string targetType;       // "psn "
        std::uint32_t targetHigh = 0; // the process serial number
        std::uint32_t targetLow = 0;
        friend bool operator==(const SentEvent&, const SentEvent&) = default;
    };
    std::vector<SentEvent> sent;
    // Non-zero: that step answers this status and the event goes nowhere.
    std::int16_t descriptorStatus = 0;
    std::int16_t eventStatus = 0;
    std::int16_t sendStatus = 0;

    static InterApplicationEventsSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const InterApplicationEventsSection&,
                           const InterApplicationEventsSection&) = default;
};

} // namespace pane
