#pragma once
// The workspace's opening of URLs. The stand-in has no other applications: it
// keeps what it was asked to open and logs it.

#include <string>
#include <vector>

namespace pane::workspace {

// False for a text that is no URL (no scheme before "://").
bool openURL(const std::string& url);
// What was opened since the start (or the last reset of the shared instances).
std::vector<std::string> openedURLs();

} // namespace pane::workspace
