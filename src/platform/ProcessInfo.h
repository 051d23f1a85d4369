#pragma once
// Facts about the running process that the platform reports.

#include <string>

namespace pane::process_info {

// The short name of the user the process runs as; "" when none is logged in.
std::string userName();

} // namespace pane::process_info

// The directory servers' process facts, from the machine's "directoryBinding"
// section: the effective user ID (0 for root) and whether the startup volume is
// a server installation.
namespace pane::process_info {
long long effectiveUserID();
bool isServerInstallation();
} // namespace pane::process_info
