/*
 * Converts the older-encryption flag between the machine file's JSON and its typed form; an absent
 * section or field reads as false, and toJson() writes the flag either way.
 */
#include "platform/sections/DiskEncryptionSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

DiskEncryptionSection DiskEncryptionSection::read(const MachineFileReader& top) {
    DiskEncryptionSection section;
    if (const auto encryption = top.object(key))
        section.olderEncryption = encryption->boolean("olderEncryption", false);
    return section;
}

nlohmann::json DiskEncryptionSection::toJson() const {
    return {{"olderEncryption", olderEncryption}};
}

} // namespace pane
