/*
 * Reads the home template's size, with 0 for an absent section or field, and writes it back under
 * the same name.
 */
#include "platform/sections/DiskSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

DiskSection DiskSection::read(const MachineFileReader& top) {
    const auto disk = top.object(key);
    DiskSection section;
    if (!disk)
        return section;
    section.homeTemplateBytes = disk->integer("homeTemplateBytes", 0);
    // Zero passes; a negative size is reported against the field's own name.
    if (section.homeTemplateBytes < 0)
        disk->fail("homeTemplateBytes", "must not be negative");
    return section;
}

nlohmann::json DiskSection::toJson() const {
    return {{"homeTemplateBytes", homeTemplateBytes}};
}

} // namespace pane
