/*
 * Builds the description of a mounted volume as a JSON object from the current machine's volumes
 * section. A session holds no state: creating one only tests that the service can be opened, and
 * each later query reads the section again, so it sees the machine of that moment.
 */
#include "platform/DiskMount.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/VolumesSection.h"

namespace pane::disk_mount {

std::optional<Session> Session::create() {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto section = machine->section<VolumesSection>();
    // A missing section does not stop a session from opening; its queries then find nothing.
    if (section && section->sessionFails)
        return std::nullopt;
    return Session();
}

std::optional<nlohmann::json> Session::descriptionOfVolumeAt(const std::string& mountPath) const {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<VolumesSection>() : std::nullopt;
    if (!section)
        return std::nullopt;
    for (const auto& volume : section->mounted) {
        // The first entry with exactly this path decides, even when it has no disk.
        if (volume.mountPath != mountPath)
            continue;
        if (!volume.hasDisk)
            return std::nullopt;
        nlohmann::json description{{volumeWritableKey, volume.writable},
                                   {volumeNetworkKey, volume.network},
                                   {volumePathKey, volume.mountPath},
                                   {deviceInternalKey, volume.internal}};
        // An optional fact that is unset leaves its key out instead of storing null, so readers
        // must test for the key.
        if (volume.kind)
            description[volumeKindKey] = *volume.kind;
        if (volume.name)
            description[volumeNameKey] = *volume.name;
        if (volume.deviceProtocol)
            description[deviceProtocolKey] = *volume.deviceProtocol;
        if (volume.removable)
            description[mediaRemovableKey] = *volume.removable;
        if (volume.bsdUnit)
            description[mediaBSDUnitKey] = *volume.bsdUnit;
        if (volume.mediaIcon)
            description[mediaIconKey] = {{iconBundleIdentifierKey, volume.mediaIcon->bundleIdentifier},
                                         {iconResourceFileKey, volume.mediaIcon->resourceFile}};
        return description;
    }
    return std::nullopt;
}

} // namespace pane::disk_mount
