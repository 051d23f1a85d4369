#pragma once
// Replaces a file's contents atomically: the text goes to a temporary file in
// the same folder, is flushed to the disk, and the temporary is renamed over
// the file. A failure at any step leaves the old file whole and no temporary.

#include <filesystem>
#include <functional>
#include <string_view>

namespace pane::atomic_file {

// Throws std::runtime_error ("<file>: <why>").
void write(const std::filesystem::path& file, std::string_view text);

// For tests: runs after the temporary file is written, before the rename; what
// it throws fails the write.
void setHookForTesting(std::function<void(const std::filesystem::path& temporary)> hook);

} // namespace pane::atomic_file
