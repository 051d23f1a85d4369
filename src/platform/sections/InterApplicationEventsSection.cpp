/*
 * Restores the log of sent events and the three statuses of a send, and writes them back. The log
 * is written even when empty, while a status appears only when it is not 0, the value a missing
 * one reads as.
 */
#include "platform/sections/InterApplicationEventsSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
std::int16_t status(const MachineFileReader& section, const char* name) {
    return static_cast<std::int16_t>(section.integer(name, 0));
}
} // namespace

InterApplicationEventsSection InterApplicationEventsSection::read(const MachineFileReader& top) {
    InterApplicationEventsSection section;
    const auto events = top.object(key);
    if (!events)
        return section;
    if (events->find("sent")) {
        const auto count = events->list("sent").size();
        for (std::size_t index = 0; index < count; ++index) {
            const auto entry = events->element("sent", index);
            // The braces fill SentEvent in member order, so the order here must follow the struct.
            // An entry without a targetType is taken as addressed by process serial number; the
            // code is four characters long, its trailing space included.
            section.sent.push_back({entry.string("class"), entry.string("id"),
                                    entry.string("targetType", "psn "),
                                    static_cast<std::uint32_t>(entry.integer("targetHigh", 0)),
                                    static_cast<std::uint32_t>(entry.integer("targetLow", 0))});
        }
    }
    section.descriptorStatus = status(*events, "descriptorStatus");
    section.eventStatus = status(*events, "eventStatus");
    section.sendStatus = status(*events, "sendStatus");
    return section;
}

nlohmann::json InterApplicationEventsSection::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& event : sent)
        list.push_back({{"class", event.eventClass},
                        {"id", event.eventID},
                        {"targetType", event.targetType},
                        {"targetHigh", event.targetHigh},
                        {"targetLow", event.targetLow}});
    nlohmann::json document = {{"sent", list}};
    // std::pair turns each name into a const char*, so names of different lengths still give the
    // list one element type.
    for (const auto& [name, value] :
         {std::pair{"descriptorStatus", descriptorStatus}, std::pair{"eventStatus", eventStatus},
          std::pair{"sendStatus", sendStatus}})
        if (value != 0)
            document[name] = value;
    return document;
}

} // namespace pane
