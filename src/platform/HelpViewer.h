#pragma once
// The system's help viewer: opens the help book at an anchor. The stand-in has
// no help books; it keeps what was asked for and logs it.

#include <string>
#include <vector>

namespace pane::help_viewer {

void openHelpAnchor(const std::string& anchor);
// What was opened since the start (or the last reset of the shared
// instances), oldest first.
std::vector<std::string> openedAnchors();

} // namespace pane::help_viewer
