#include "platform/sections/ApplicationsSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

ApplicationsSection ApplicationsSection::read(const MachineFileReader& top) {
    ApplicationsSection section;
    const auto workspace = top.object(key);
    if (!workspace)
        return section;
    if (const auto applications = workspace->object("applications")) {
        for (const auto& bundle : applications->keys())
            section.applications[bundle] = applications->string(bundle);
    }
    if (workspace->find("opened"))
        section.opened = workspace->strings("opened");
    return section;
}

nlohmann::json ApplicationsSection::toJson() const {
    return {{"applications", applications}, {"opened", opened}};
}

} // namespace pane
