#pragma once
// The window's renderer: the rendered tree as JSON for the page that draws it.
// Hidden nodes are left out; a secure field's value never is written.

#include <nlohmann/json_fwd.hpp>

#include "ui/ViewHost.h"

namespace pane::ui {

nlohmann::json toJson(const ViewHost& host);
nlohmann::json toJson(const Node& node);

} // namespace pane::ui
