#pragma once

#include <string>
#include <string_view>

namespace pane {

// A button's title from the pane's catalogue ("OK", "Cancel", "Add", "Remove",
// "Options…", "Done", "Add User…", "Add Group…").
std::string buttonLabel(std::string_view key);

} // namespace pane
