/*
 * Keeps the opened locations as a plain array of strings; an absent key reads as an empty list,
 * which is saved as an empty array.
 */
#include "platform/sections/OpenedApplicationsSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

OpenedApplicationsSection OpenedApplicationsSection::read(const MachineFileReader& top) {
    OpenedApplicationsSection section;
    if (top.find(key))
        section.opened = top.strings(key);
    return section;
}

nlohmann::json OpenedApplicationsSection::toJson() const {
    return opened;
}

} // namespace pane
