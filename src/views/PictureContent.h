#pragma once

#include "core/ViewImage.h"
#include "ui/Node.h"

namespace pane {

// What the toolkit draws for an account picture: the bytes of the platform
// image (or of the image it draws), shared, or its file.
ui::ImageContent pictureContent(const ViewImage& picture);

} // namespace pane
