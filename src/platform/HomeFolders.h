#pragma once
// The account-administration service's home-folder operations, real on the
// machine's root folder. A path is a path of the simulated disk ("/Users/ana");
// it must be normalized and lie inside the root, and no link on the way is
// followed. Disposal stays on the home folder's file system: a link goes (or is
// archived) as a link, a mount inside it is left. Writes need an administrator's
// authorization and are journalled. Safe from any thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Authorization.h"

namespace pane::home_folders {

// 0, or an errno value.
using Completion = std::function<void(std::int64_t code)>;

// The bytes of the regular files in a folder (links counted by their own size);
// 0 when it cannot be read.
std::int64_t folderSize(const std::string& path);
// Whether a folder (not a link to one) is at the path.
bool isFolder(const std::string& path);
// Whether anything, a dangling link included, is at the path.
bool exists(const std::string& path);

// Removes a file or a link; never a folder. 0 or an errno value.
std::int64_t removeFile(const Authorization& authorization, const std::string& path);
// Renames within the root; refuses an existing target. 0 or an errno value.
std::int64_t movePath(const Authorization& authorization, const std::string& from, const std::string& to);

// The asynchronous disposals answer at once whether they started; the
// completion then runs once, on a global queue, with the result.
bool removeFolder(const Authorization& authorization, const std::string& home, Completion completion);
// Overwrites each single-link regular file with zeros and flushes it before
// unlinking it; other entries are unlinked.
bool eraseFolder(const Authorization& authorization, const std::string& home, int options,
                 Completion completion);
// Writes "/Users/Deleted Users/<short name>.tar.gz" (" 1", " 2"… when taken)
// under a temporary name, flushes and renames it, and only then removes the home.
bool archiveAndRemove(const Authorization& authorization, const std::string& home,
                      const std::string& shortName, Completion completion);

// For tests: while holding, a started operation waits (its work not done yet)
// until released; a picked code is answered without doing the work.
void holdCompletionsForTesting(bool hold);
std::size_t heldCompletionCountForTesting();
// Releases the oldest held operation; false when none is held.
bool releaseHeldCompletionForTesting(std::optional<std::int64_t> code = std::nullopt);

} // namespace pane::home_folders
