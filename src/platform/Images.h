#pragma once
// Image services over libgd: reading the size from a PNG or JPEG header,
// decoding, drawing at another size, the lossless interchange form (PNG) and
// JPEG encoding. A point is a pixel here. Nothing is thrown; a failure is none.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformImage.h"
#include "platform/Result.h"

namespace pane::images {

using Bytes = std::vector<std::uint8_t>;

// Limits for picture bytes that come from outside the pane (a record's file, a
// chosen file): checked before anything is decoded.
inline constexpr std::uintmax_t maxPictureFileBytes = 10u * 1024u * 1024u;
inline constexpr std::int64_t maxPictureSide = 8000;

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The size a PNG or JPEG header gives; none for anything else or a cut header.
std::optional<PixelSize> headerSize(const Bytes& bytes);

// An image of PNG or JPEG bytes at the size their header gives; none for other
// bytes and for a header beyond maxPictureSide. Decoded only when drawn.
PlatformImageRef imageFromData(const Bytes& bytes, std::string name = {});
// The same image drawn at `size`; its source keeps the bytes.
PlatformImageRef scaled(const PlatformImageRef& image, PlatformImage::Size size);
// The image's pixels at its size, PNG encoded; none when they cannot be had.
std::optional<Bytes> tiffData(const PlatformImage& image);

// Decoded pixels.
class Bitmap {
public:
    // None when the bytes are no PNG or JPEG that decodes.
    static std::shared_ptr<const Bitmap> fromData(const Bytes& bytes);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    PixelSize size() const;
    // JPEG at a compression factor from 0 (smallest) to 1 (least compression:
    // quality 100); none when encoding fails.
    std::optional<Bytes> jpegData(double compressionFactor) const;
    std::optional<Bytes> pngData() const;

private:
    explicit Bitmap(void* image) : image_(image) {}
    void* image_; // a gdImagePtr
};

// Pictures of our own making: a disc in `rgb` with a lighter head and shoulders.
Bytes drawnPicture(std::uint32_t rgb, int side);

// Reads a picture file of the simulated disk as untrusted input: inside the
// machine's root, a regular file, at most maxPictureFileBytes, a PNG or JPEG
// header of at most maxPictureSide a side; only then are its bytes handed out.
Result<Bytes> readPictureFile(const std::string& machinePath);

} // namespace pane::images
