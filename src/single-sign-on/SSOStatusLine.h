#pragma once
// The status line the single sign-on rows share: a small filled dot in the
// status colour, then a space and the status text as the model made it.

#include <string>

#include "core/ViewImage.h"
#include "ui/Elements.h"

namespace pane {

ui::Element ssoStatusLine(ui::Color color, const std::string& status);

// The identity provider's icon as the toolkit draws it.
ui::ImageContent ssoIconContent(const ViewImage& icon);

} // namespace pane
