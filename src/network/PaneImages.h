#pragma once
// The pictures in the pane's own resources, by name.

#include <optional>
#include <string>

#include "ui/Node.h"

namespace pane {

// "MobileHome": the mobile-account confirmation's icon. None for a name the pane has no picture of.
std::optional<ui::ImageContent> paneImage(const std::string& name);

} // namespace pane
