#pragma once
// The text renderer: an indented outline of the rendered tree, with what is
// presented shown under the node that presents it. For tests and logs; secure
// fields print as dots.

#include <string>

#include "ui/ViewHost.h"

namespace pane::ui {

std::string outline(const ViewHost& host);
std::string outline(const NodeRef& node);

} // namespace pane::ui
