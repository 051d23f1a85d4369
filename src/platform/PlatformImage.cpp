/*
 * Makes images through a private constructor, which std::make_shared cannot reach, hence the plain
 * new. Each successful call yields a new object, and so a distinct image even for equal content.
 */
#include "platform/PlatformImage.h"

namespace pane {

std::shared_ptr<const PlatformImage> PlatformImage::fromData(std::vector<std::uint8_t> data,
                                                             std::string name) {
    return std::shared_ptr<const PlatformImage>(new PlatformImage(std::move(name), std::move(data), {}));
}

std::shared_ptr<const PlatformImage> PlatformImage::fromFile(std::filesystem::path file, std::string name) {
    return std::shared_ptr<const PlatformImage>(new PlatformImage(std::move(name), {}, std::move(file)));
}

std::shared_ptr<const PlatformImage> PlatformImage::named(std::string name, Size size) {
    // Kept non-const until the size is set; callers receive it as const.
    auto image = std::shared_ptr<PlatformImage>(new PlatformImage(std::move(name), {}, {}));
    image->size_ = size;
    return image;
}

std::shared_ptr<const PlatformImage> PlatformImage::drawing(std::shared_ptr<const PlatformImage> source,
                                                            Size size) {
    if (!source)
        return nullptr;
    // Name, bytes and file are copied, so data() and file() answer without following source(). The
    // copy must come before source is moved away below.
    auto image =
        std::shared_ptr<PlatformImage>(new PlatformImage(source->name_, source->data_, source->file_));
    image->size_ = size;
    image->source_ = std::move(source);
    return image;
}

} // namespace pane
