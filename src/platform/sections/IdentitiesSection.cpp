/*
 * Maps each GUID in the section to its password-reset permission and back; the permission is
 * written even when false, so an identity with the default keeps its entry.
 */
#include "platform/sections/IdentitiesSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

IdentitiesSection IdentitiesSection::read(const MachineFileReader& top) {
    IdentitiesSection section;
    const auto identities = top.object(key);
    if (!identities)
        return section;
    for (const auto& guid : identities->keys()) {
        const auto entry = identities->object(guid);
        Identity identity;
        identity.allowsPasswordReset = entry->boolean("allowsPasswordReset", false);
        section.identities[guid] = std::move(identity);
    }
    return section;
}

nlohmann::json IdentitiesSection::toJson() const {
    // Without identities this stays an empty object; a default-constructed JSON value would be
    // saved as null.
    auto out = nlohmann::json::object();
    for (const auto& [guid, identity] : identities)
        out[guid] = {{"allowsPasswordReset", identity.allowsPasswordReset}};
    return out;
}

} // namespace pane
