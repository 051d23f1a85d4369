/*
 * Reads the section straight from the top level as a bare array and writes it back the same way,
 * without a wrapping object.
 */
#include "platform/sections/SessionsSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

SessionsSection SessionsSection::read(const MachineFileReader& top) {
    SessionsSection section;
    if (top.find(key)) {
        const auto& list = top.list(key);
        section.sessions.assign(list.begin(), list.end());
    }
    return section;
}

nlohmann::json SessionsSection::toJson() const {
    return sessions;
}

} // namespace pane
