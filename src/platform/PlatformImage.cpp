#include "platform/PlatformImage.h"

namespace pane {

std::shared_ptr<const PlatformImage> PlatformImage::fromData(std::vector<std::uint8_t> data,
                                                             std::string name) {
    return std::shared_ptr<const PlatformImage>(new PlatformImage(std::move(name), std::move(data), {}));
}

std::shared_ptr<const PlatformImage> PlatformImage::fromFile(std::filesystem::path file, std::string name) {
    return std::shared_ptr<const PlatformImage>(new PlatformImage(std::move(name), {}, std::move(file)));
}

} // namespace pane
