#pragma once
// The system's list of valid login shells (the machine's "loginShells" section,
// or the usual list), and the file manager's test of a folder of the
// simulated disk.

#include <string>
#include <vector>

namespace pane {

namespace login_shells {
std::vector<std::string> validShells();
} // namespace login_shells

namespace file_manager {
// Whether a path of the simulated disk exists and is a folder (inside the
// machine's root folder; a path that leaves it is neither).
bool existsAndIsFolder(const std::string& path);
} // namespace file_manager

} // namespace pane
