#pragma once
// Facts about the running process that the platform reports.

#include <string>

namespace pane::process_info {

// The short name of the user the process runs as; "" when none is logged in.
std::string userName();

} // namespace pane::process_info
