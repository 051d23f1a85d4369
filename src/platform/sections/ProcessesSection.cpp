/*
 * Copies the "owners" list into a vector and writes it back under the same key.
 */
#include "platform/sections/ProcessesSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

ProcessesSection ProcessesSection::read(const MachineFileReader& top) {
    ProcessesSection section;
    const auto processes = top.object(key);
    // A missing section and a missing list both give an empty vector.
    if (processes && processes->find("owners")) {
        const auto& list = processes->list("owners");
        section.owners.assign(list.begin(), list.end());
    }
    return section;
}

nlohmann::json ProcessesSection::toJson() const {
    return {{"owners", owners}};
}

} // namespace pane
