#pragma once

#include <string>
#include <string_view>

#include "ui/Node.h"

namespace pane {

// A button's title from the pane's catalogue ("OK", "Cancel", "Add", "Remove",
// "Options…", "Done", "Add User…", "Add Group…").
std::string buttonLabel(std::string_view key);

// The same title in red, for buttons that delete ("Delete Group", "Delete User").
ui::Element destructiveButtonLabel(std::string_view key);

} // namespace pane
