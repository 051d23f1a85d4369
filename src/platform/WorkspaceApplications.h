#pragma once
// The workspace's applications: finding one by bundle identifier and opening
// it. Opening is recorded in the machine’s "openedApplications" section; nothing runs.

#include <functional>
#include <optional>
#include <string>

#include "platform/PlatformError.h"

namespace pane::workspace {

// The application's location, or none when it is not installed.
std::optional<std::string> urlForApplication(const std::string& bundleIdentifier);
// The completion arrives on a global queue, with an error when there is no
// application at the location.
void openApplication(const std::string& location, bool activates,
                     std::function<void(std::optional<PlatformError>)> completion);

} // namespace pane::workspace
