/*
 * Maps each GUID in the section straight to a configuration, with no fixed keys at that level, and
 * writes the same shape back.
 */
#include "platform/sections/WebSharingSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

WebSharingSection WebSharingSection::read(const MachineFileReader& top) {
    WebSharingSection section;
    const auto sharing = top.object(key);
    if (!sharing)
        return section;
    for (const auto& guid : sharing->keys()) {
        const auto entry = sharing->object(guid);
        // A GUID without an object is skipped.
        if (entry)
            section.configurations[guid] = {entry->string("name", std::string()),
                                            entry->string("home", std::string())};
    }
    return section;
}

nlohmann::json WebSharingSection::toJson() const {
    // Starts as an object so that no configurations writes {} and not null.
    auto out = nlohmann::json::object();
    for (const auto& [guid, configuration] : configurations)
        out[guid] = {{"name", configuration.name}, {"home", configuration.home}};
    return out;
}

} // namespace pane
