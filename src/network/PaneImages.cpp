/*
 * Looks up a picture by name and knows just "MobileHome", whose bytes are linked in as an array.
 */
#include "network/PaneImages.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace pane {

namespace pane_image_bytes {
extern const std::uint8_t mobileHome[];
extern const std::size_t mobileHomeSize;
} // namespace pane_image_bytes

std::optional<ui::ImageContent> paneImage(const std::string& name) {
    if (name != "MobileHome")
        return std::nullopt;
    // Copied once, on the first matching call; later results share the same read-only vector.
    static const auto bytes = std::make_shared<const std::vector<std::uint8_t>>(
        pane_image_bytes::mobileHome, pane_image_bytes::mobileHome + pane_image_bytes::mobileHomeSize);
    ui::ImageContent image;
    image.name = name;
    image.data = bytes;
    image.width = 64;
    image.height = 64;
    return image;
}

} // namespace pane
