/*
 * Keeps each user's family settings as the JSON object found under the GUID, without looking
 * inside it, and writes the map back even when it is empty.
 */
#include "platform/sections/GuestSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

GuestSection GuestSection::read(const MachineFileReader& top) {
    GuestSection section;
    const auto guest = top.object(key);
    if (!guest)
        return section;
    if (const auto settings = guest->object("familySettings")) {
        for (const auto& guid : settings->keys())
            section.familySettings[guid] = settings->object(guid)->value();
    }
    return section;
}

nlohmann::json GuestSection::toJson() const {
    return {{"familySettings", familySettings}};
}

} // namespace pane
