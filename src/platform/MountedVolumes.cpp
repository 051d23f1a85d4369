/*
 * Queries and edits the list of mounted volumes in the machine's VolumesSection. No state is kept
 * here: each call asks for the current machine, and changes go through updateSection. A successful
 * mount or unmount then posts to the workspace center, whose observers hear of it later, in a
 * main-queue task.
 */
#include "platform/MountedVolumes.h"

#include <algorithm>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"

namespace pane::mounted_volumes {

namespace {
constexpr int cannotReadCode = -36;

// Compares paths as plain text, so "/Volumes/A/" does not find "/Volumes/A", and the first match
// wins. No machine, no section and no match all come back as none.
std::optional<VolumesSection::Volume> volumeAt(const std::string& mountPath) {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<VolumesSection>() : std::nullopt;
    if (!section)
        return std::nullopt;
    for (const auto& volume : section->mounted) {
        if (volume.mountPath == mountPath)
            return volume;
    }
    return std::nullopt;
}

void tellWorkspace(const char* name, const std::string& mountPath) {
    NotificationCenter::workspaceCenter().post({name, NotificationUserInfo{{"path", mountPath}}});
}
} // namespace

std::optional<std::vector<std::string>> mountedVolumePaths(bool skipHidden) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    std::vector<std::string> paths;
    // A machine without the section gives an empty list, which callers can tell from the none
    // returned for no machine.
    if (const auto section = machine->section<VolumesSection>()) {
        for (const auto& volume : section->mounted) {
            if (!(skipHidden && volume.hidden))
                paths.push_back(volume.mountPath);
        }
    }
    return paths;
}

Result<std::optional<bool>> isLocal(const std::string& mountPath) {
    const auto volume = volumeAt(mountPath);
    if (!volume)
        return PlatformError{cannotReadCode, "The volume is not mounted."};
    // A recorded error takes precedence, so local is not consulted even if it holds a value.
    if (volume->localityError)
        return PlatformError{cannotReadCode, *volume->localityError};
    return volume->local;
}

std::optional<std::uint64_t> freeSize(const std::string& mountPath) {
    const auto volume = volumeAt(mountPath);
    // Negative counts must be stopped before the cast below, which would turn -1 into
    // 18446744073709551615.
    if (!volume || !volume->freeBytes || *volume->freeBytes < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(*volume->freeBytes);
}

void mount(const VolumesSection::Volume& volume) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    machine->updateSection<VolumesSection>(
        [&](VolumesSection& section) { section.mounted.push_back(volume); });
    // Posted after the update, so an observer that reads the list in response finds it already
    // changed.
    tellWorkspace(didMountNotification, volume.mountPath);
}

bool unmount(const std::string& mountPath) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    bool removed = false;
    machine->updateSection<VolumesSection>([&](VolumesSection& section) {
        // Erases every entry with this path, so a path listed twice goes in one call and causes
        // one notification.
        removed = std::erase_if(section.mounted, [&](const auto& v) { return v.mountPath == mountPath; }) > 0;
    });
    if (removed)
        tellWorkspace(didUnmountNotification, mountPath);
    return removed;
}

} // namespace pane::mounted_volumes
