/*
 * Converts between the file's object of base64 texts and a map of raw bytes by GUID; a missing
 * section reads as an empty map.
 */
#include "platform/sections/AvatarsSection.h"

#include <nlohmann/json.hpp>

#include "foundation/Base64.h"
#include "platform/MachineFileReader.h"

namespace pane {

AvatarsSection AvatarsSection::read(const MachineFileReader& top) {
    AvatarsSection section;
    const auto avatars = top.object(key);
    if (!avatars)
        return section;
    for (const auto& guid : avatars->keys()) {
        auto decoded = base64::decode(avatars->string(guid));
        // The fail call must not return, because the next statement dereferences the decoded value
        // without another test.
        if (!decoded)
            avatars->fail(guid, "expected base64 text");
        section.avatars[guid] = std::move(*decoded);
    }
    return section;
}

nlohmann::json AvatarsSection::toJson() const {
    auto out = nlohmann::json::object();
    for (const auto& [guid, bytes] : avatars)
        out[guid] = base64::encode(bytes);
    return out;
}

} // namespace pane
