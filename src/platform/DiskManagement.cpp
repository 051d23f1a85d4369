/*
 * Answers the disk queries from the current machine's boot disk section, read afresh on each call.
 * The queries share an order: without a machine they give a plain negative answer, then an error
 * set for that query wins, and only then is the actual value looked at. The Disk passed in is not
 * examined, since the simulated disk has just the boot volume.
 */
#include "platform/DiskManagement.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/BootDiskSection.h"

namespace pane::disk_management {

namespace {
constexpr const char* bootDiskName = "disk1s1";

// Empty means no machine; a machine that lacks the section gets a default-made one, so the queries
// still answer.
std::optional<BootDiskSection> bootDisk() {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    return machine->section<BootDiskSection>().value_or(BootDiskSection{});
}

PlatformError failure(int code) {
    return {code, userFacingText(code)};
}
} // namespace

std::string userFacingText(int code) {
    switch (code) {
    case diskNotFound:
        return "The disk couldn’t be found";
    case notPermitted:
        return "The operation isn’t permitted";
    case busy:
        return "The disk is busy";
    case ioError:
        return "The disk couldn’t be read";
    default:
        return "An unknown disk error occurred (" + std::to_string(code) + ")";
    }
}

Result<std::optional<Disk>> copyDiskForPath(const std::string& path) {
    const auto disk = bootDisk();
    if (!disk)
        return std::optional<Disk>();
    // Comes before the path check, so a set error is reported even for an empty or relative path.
    if (disk->errors.diskForPath)
        return failure(*disk->errors.diskForPath);
    // Every path of the simulated disk lies on the boot volume.
    if (path.empty() || path.front() != '/')
        return std::optional<Disk>();
    return std::optional<Disk>(Disk{bootDiskName});
}

Result<bool> isZelFSVolume(const Disk&) {
    const auto disk = bootDisk();
    if (!disk)
        return false;
    if (disk->errors.isZelFS)
        return failure(*disk->errors.isZelFS);
    return disk->fileSystem == "zelfs";
}

ZelFSInterface::Answer ZelFSInterface::isOssiterEnabled(const Disk&) const {
    const auto disk = bootDisk();
    if (!disk)
        return {};
    // The code travels in the answer itself here, with the flag false, instead of in a Result.
    if (disk->errors.ossiter)
        return {*disk->errors.ossiter, false};
    return {0, disk->ossiterEnabled};
}

std::optional<ZelFSInterface> makeZelFSInterface() {
    if (!AccountAdministration::machine())
        return std::nullopt;
    return ZelFSInterface{};
}

Result<bool> isStratalynEncryptedVolume(const Disk&) {
    const auto disk = bootDisk();
    if (!disk)
        return false;
    if (disk->errors.stratalyn)
        return failure(*disk->errors.stratalyn);
    return disk->stratalynEncrypted;
}

} // namespace pane::disk_management
