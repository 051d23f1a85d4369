#pragma once
// Replaces a file's contents atomically: the text goes to a temporary file in
// the same folder, is flushed to the disk, and the temporary is renamed over
// the file. A failure at any step leaves the old file whole and no temporary.
// The replacement keeps the old file's mode (and owner, where that may be
// given); a file that is a symbolic link has its target replaced, in the
// target's own folder, and stays a link.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace pane::atomic_file {

// Throws std::runtime_error ("<file>: <why>"). Refuses a file that cannot be
// written, or that no one may write (its mode has no write permission).
void write(const std::filesystem::path& file, std::string_view text);

// Removes the temporaries that writes of `file` left behind when they were
// killed: regular files named as a write names them, in the folder its writes
// use. A link is never followed nor removed. Returns how many it removed.
std::size_t removeStaleTemporaries(const std::filesystem::path& file);

// For tests: runs after the temporary file is written, before the rename; what
// it throws fails the write.
void setHookForTesting(std::function<void(const std::filesystem::path& temporary)> hook);

} // namespace pane::atomic_file
