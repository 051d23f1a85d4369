/*
 * Reads the application map and the opened list independently, so either can be missing and stays
 * empty, and writes both back even when empty.
 */
#include "platform/sections/WorkspaceSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

WorkspaceSection WorkspaceSection::read(const MachineFileReader& top) {
    WorkspaceSection section;
    const auto workspace = top.object(key);
    if (!workspace)
        return section;
    if (const auto applications = workspace->object("applications")) {
        // The keys are data, not fixed names: each bundle identifier is paired with its location
        // string.
        for (const auto& bundle : applications->keys())
            section.applications[bundle] = applications->string(bundle);
    }
    if (workspace->find("opened"))
        section.opened = workspace->strings("opened");
    return section;
}

nlohmann::json WorkspaceSection::toJson() const {
    return {{"applications", applications}, {"opened", opened}};
}

} // namespace pane
