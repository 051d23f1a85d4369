/*
 * Builds the dot and text line of a status, and turns an icon into the image content that the
 * toolkit draws.
 */
#include "single-sign-on/SSOStatusLine.h"

namespace pane {

ui::Element ssoStatusLine(ui::Color color, const std::string& status) {
    using namespace ui;
    // No spacing of the stack's own: the text's leading space separates them.
    return HStack({SystemImage("dot-filled").controlSize(ControlSize::small).foregroundColor(color),
                   Verbatim(" " + status)},
                  Alignment::firstTextBaseline, 0);
}

ui::ImageContent ssoIconContent(const ViewImage& icon) {
    ui::ImageContent content;
    const auto& image = icon.source();
    if (!image)
        return content;
    content.name = image->name();
    // The pointer shares ownership of the whole image while pointing at its bytes, so they are not
    // copied and live as long as the content.
    if (!image->data().empty())
        content.data = std::shared_ptr<const std::vector<std::uint8_t>>(image, &image->data());
    content.file = image->file().string();
    return content;
}

} // namespace pane
