#include "platform/sections/FileSharingSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

FileSharingSection FileSharingSection::read(const MachineFileReader& top) {
    FileSharingSection section;
    const auto sharing = top.object(key);
    if (!sharing)
        return section;
    if (const auto guests = sharing->object("guestAccess")) {
        for (const auto& protocol : guests->keys())
            section.guestAccess[protocol] = guests->boolean(protocol);
    }
    return section;
}

nlohmann::json FileSharingSection::toJson() const {
    return {{"guestAccess", guestAccess}};
}

} // namespace pane
