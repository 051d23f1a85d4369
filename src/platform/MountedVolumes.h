#pragma once
// The file manager's view of the mounted volumes (kept in the machine's
// "volumes" section): their mount paths, whether each is local, and the free
// size of a volume's file system. Mounting and unmounting post the workspace's
// did-mount and did-unmount notifications. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Result.h"
#include "platform/sections/VolumesSection.h"

namespace pane::mounted_volumes {

inline constexpr const char* didMountNotification = "WorkspaceDidMountNotification";
inline constexpr const char* didUnmountNotification = "WorkspaceDidUnmountNotification";

// The mount paths of the mounted volumes, in the machine's order; hidden ones
// left out when asked. None when there is no machine.
std::optional<std::vector<std::string>> mountedVolumePaths(bool skipHidden);
// Whether the volume at the path is local; none when the file manager has no
// value; an error when it cannot be read.
Result<std::optional<bool>> isLocal(const std::string& mountPath);
// The free bytes of the file system mounted at the path; none when unreadable.
std::optional<std::uint64_t> freeSize(const std::string& mountPath);

// The simulated mounts: the volume joins (or leaves) the list, then the
// workspace tells its observers.
void mount(const VolumesSection::Volume& volume);
bool unmount(const std::string& mountPath);

} // namespace pane::mounted_volumes
