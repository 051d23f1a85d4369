/*
 * Converts the application list between the machine file's array and structs, keeping order and
 * duplicates; a missing section reads as an empty list.
 */
#include "platform/sections/ApplicationsSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

ApplicationsSection ApplicationsSection::read(const MachineFileReader& top) {
    ApplicationsSection section;
    if (!top.find(key))
        return section;
    const auto& list = top.list(key);
    for (std::size_t index = 0; index < list.size(); ++index) {
        // The element reader gives typed access to the fields. Only the placeholder flag has a
        // default here.
        const auto entry = top.element(key, index);
        section.applications.push_back(
            {entry.string("bundleIdentifier"), entry.string("path"), entry.boolean("placeholder", false)});
    }
    return section;
}

nlohmann::json ApplicationsSection::toJson() const {
    auto out = nlohmann::json::array();
    for (const auto& application : applications) {
        nlohmann::json entry = {{"bundleIdentifier", application.bundleIdentifier},
                                {"path", application.path}};
        // False is what reading assumes when the key is absent, so leaving it out loses nothing.
        if (application.placeholder)
            entry["placeholder"] = true;
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace pane
