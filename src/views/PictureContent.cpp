/*
 * Follows a picture's chain of source images to the first with bytes or a file and describes that
 * one for drawing; without an image the content stays empty.
 */
#include "views/PictureContent.h"

namespace pane {

ui::ImageContent pictureContent(const ViewImage& picture) {
    ui::ImageContent content;
    PlatformImageRef image = picture.source();
    // A drawn image shows its source's bytes.
    while (image && image->data().empty() && image->file().empty() && image->source())
        image = image->source();
    if (!image)
        return content;
    content.name = image->name();
    // This shared pointer points at the bytes but owns the image, so they stay valid without a
    // copy.
    if (!image->data().empty())
        content.data = std::shared_ptr<const std::vector<std::uint8_t>>(image, &image->data());
    content.file = image->file().string();
    return content;
}

} // namespace pane
