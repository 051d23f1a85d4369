/*
 * Answers from the current machine's section whether the older encryption is in use, and passes a
 * reset of an unlock password on to the directory.
 */
#include "platform/DiskEncryption.h"

#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/DiskEncryptionSection.h"

namespace pane::disk_encryption {

bool bootVolumeUsesOlderEncryption() {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DiskEncryptionSection>() : std::nullopt;
    // No machine or no section counts as not in use.
    return section && section->olderEncryption;
}

bool resetPassword(const Authorization& authorization, const std::string& adminGUID,
                   const Secret& adminPassword, const std::string& userGUID, const Secret& newPassword) {
    // The directory's answer is empty on success, so it is negated: an error becomes false.
    return !DirectoryAdministration(AccountAdministration::machine())
                .resetDiskEncryptionPassword(authorization, adminGUID, adminPassword, userGUID, newPassword);
}

} // namespace pane::disk_encryption
