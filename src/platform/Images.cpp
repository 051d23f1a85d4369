/*
 * Measures, decodes, scales and encodes PNG and JPEG pictures with libgd. Sizes come from the
 * header bytes, so a picture beyond the side limit is refused before its pixels take up memory.
 * readPictureFile checks a file and returns its bytes, imageFromData wraps such bytes undecoded,
 * and tiffData and Bitmap decode them when pixels are needed. A decoded image must be released
 * with gdImageDestroy, by the function holding it or by the Bitmap that took it over; encoded
 * buffers pass through takeBytes, which copies and frees them.
 */
#include "platform/Images.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <system_error>

#include <gd.h>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::images {

namespace {
namespace fs = std::filesystem;

constexpr int pictureUnreadable = 5301; // no picture file may be read there
constexpr int pictureTooLarge = 5302;   // beyond the byte or side limits
constexpr int notAPicture = 5303;       // no PNG or JPEG

bool isPng(const Bytes& b) {
    static constexpr std::uint8_t signature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    return b.size() >= sizeof signature && std::equal(std::begin(signature), std::end(signature), b.begin());
}
bool isJpeg(const Bytes& b) {
    return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
}

// The caller makes sure that `at + length` lies within the bytes. The bytes 0x01 0x02 give 258.
// Four bytes fit the signed 64-bit result without turning negative.
std::int64_t bigEndian(const Bytes& b, std::size_t at, std::size_t length) {
    std::int64_t value = 0;
    for (std::size_t i = 0; i < length; ++i)
        value = (value << 8) | b[at + i];
    return value;
}

std::optional<PixelSize> pngSize(const Bytes& b) {
    // A PNG opens with 8 signature bytes, then a chunk with a 4-byte length and its type at 12. In
    // IHDR the width follows at 16 and the height at 20, hence the minimum of 24 bytes.
    if (b.size() < 24 || bigEndian(b, 12, 4) != 0x49484452) // "IHDR"
        return std::nullopt;
    return PixelSize{bigEndian(b, 16, 4), bigEndian(b, 20, 4)};
}

bool isFrameMarker(std::uint8_t marker) {
    // Start-of-frame markers fill this range except for three: C4 defines Huffman tables, C8 is
    // reserved and CC sets arithmetic coding.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

std::optional<PixelSize> jpegSize(const Bytes& b) {
    // Starts behind the two-byte start marker and hops from segment to segment until a frame
    // header gives the size. Each turn moves forward or returns, so malformed data cannot loop
    // forever.
    std::size_t at = 2;
    while (at + 4 <= b.size()) {
        if (b[at] != 0xFF)
            return std::nullopt;
        const std::uint8_t marker = b[at + 1];
        if (marker == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD9)) { // no length
            at += 2;
            continue;
        }
        const auto length = static_cast<std::size_t>(bigEndian(b, at + 2, 2));
        // The length counts its own two bytes, so a smaller one is malformed.
        if (length < 2)
            return std::nullopt;
        if (isFrameMarker(marker)) {
            // Marker, length and one precision byte come first, then the height at 5 and the width
            // at 7, so the frame must reach 9 bytes past `at`. Height precedes width, the reverse
            // of PNG.
            if (at + 9 > b.size())
                return std::nullopt;
            return PixelSize{bigEndian(b, at + 7, 2), bigEndian(b, at + 5, 2)};
        }
        // Two for the marker, plus the length: a segment at 2 with length 16 puts the next marker
        // at 20.
        at += 2 + length;
    }
    return std::nullopt;
}

gdImagePtr decode(const Bytes& bytes) {
    // The limits are checked again because the bytes may not have come through imageFromData.
    // libgd takes the length as an int, hence the last test. Past this check the data is PNG or
    // JPEG, so whatever is not PNG goes to the JPEG decoder. The caller owns the result.
    const auto size = headerSize(bytes);
    if (!size || size->width <= 0 || size->height <= 0 || size->width > maxPictureSide ||
        size->height > maxPictureSide ||
        bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return nullptr;
    auto* data = const_cast<std::uint8_t*>(bytes.data()); // libgd reads only
    const int length = static_cast<int>(bytes.size());
    gdImagePtr decoded =
        isPng(bytes) ? gdImageCreateFromPngPtr(length, data) : gdImageCreateFromJpegPtr(length, data);
    // Scaling and encoding work on true colour.
    if (decoded && !gdImageTrueColor(decoded))
        gdImagePaletteToTrueColor(decoded);
    return decoded;
}

gdImagePtr image(void* held) {
    return static_cast<gdImagePtr>(held);
}

std::optional<Bytes> takeBytes(void* encoded, int length) {
    if (!encoded || length <= 0) {
        // The buffer came from libgd, so it goes back through gdFree on both paths.
        gdFree(encoded);
        return std::nullopt;
    }
    const auto* begin = static_cast<const std::uint8_t*>(encoded);
    Bytes out(begin, begin + length);
    gdFree(encoded);
    return out;
}

unsigned side(double points) {
    // At least one pixel, since an image cannot have an empty side: 0.3 gives 1, 31.5 gives 32.
    return static_cast<unsigned>(std::max(1.0, std::round(points)));
}
} // namespace

std::optional<PixelSize> headerSize(const Bytes& bytes) {
    if (isPng(bytes))
        return pngSize(bytes);
    if (isJpeg(bytes))
        return jpegSize(bytes);
    return std::nullopt;
}

PlatformImageRef imageFromData(const Bytes& bytes, std::string name) {
    // As the platform's images, decoded only when their pixels are needed.
    const auto pixels = headerSize(bytes);
    // The header alone is judged here. A picture with damaged pixel data passes and fails later,
    // in decode.
    if (!pixels || pixels->width <= 0 || pixels->height <= 0 || pixels->width > maxPictureSide ||
        pixels->height > maxPictureSide)
        return nullptr;
    return PlatformImage::drawing(PlatformImage::fromData(bytes, std::move(name)),
                                  {static_cast<double>(pixels->width), static_cast<double>(pixels->height)});
}

PlatformImageRef scaled(const PlatformImageRef& picture, PlatformImage::Size size) {
    if (!picture)
        return nullptr;
    // Wraps the underlying source, so scaling a scaled picture starts from the original pixels and
    // wrappers do not pile up.
    return PlatformImage::drawing(picture->source() ? picture->source() : picture, size);
}

std::optional<Bytes> tiffData(const PlatformImage& picture) {
    const auto* holder = &picture;
    // A scaled picture may carry no bytes of its own; the nearest source that does supplies the
    // pixels, while the size still comes from `picture`. The result is encoded as PNG.
    while (holder->data().empty() && holder->source())
        holder = holder->source().get();
    gdImagePtr decoded = decode(holder->data());
    if (!decoded)
        return std::nullopt;
    const auto size = picture.size();
    // Compared in whole pixels, so a picture already at its size is not resampled. A size of zero
    // or less keeps the decoded dimensions.
    if (size.width > 0 && size.height > 0 &&
        (static_cast<int>(side(size.width)) != gdImageSX(decoded) ||
         static_cast<int>(side(size.height)) != gdImageSY(decoded))) {
        // gdImageScale uses the method set on the source image, so this comes first.
        gdImageSetInterpolationMethod(decoded, GD_BILINEAR_FIXED);
        gdImagePtr drawn = gdImageScale(decoded, side(size.width), side(size.height));
        // Freed before the result is tested, so a failed scaling does not leak the original.
        gdImageDestroy(decoded);
        decoded = drawn;
        if (!decoded)
            return std::nullopt;
    }
    // Without this flag libgd writes the PNG without its alpha channel.
    gdImageSaveAlpha(decoded, 1);
    int length = 0;
    void* encoded = gdImagePngPtr(decoded, &length);
    gdImageDestroy(decoded);
    return takeBytes(encoded, length);
}

std::shared_ptr<const Bitmap> Bitmap::fromData(const Bytes& bytes) {
    gdImagePtr decoded = decode(bytes);
    if (!decoded)
        return nullptr;
    // The Bitmap takes over the decoded image and its destructor frees it.
    return std::shared_ptr<const Bitmap>(new Bitmap(decoded));
}

Bitmap::~Bitmap() {
    gdImageDestroy(image(image_));
}

PixelSize Bitmap::size() const {
    return {gdImageSX(image(image_)), gdImageSY(image(image_))};
}

std::optional<Bytes> Bitmap::jpegData(double compressionFactor) const {
    // Clamped before scaling to libgd's 0 to 100: 0.756 gives 76 and 1.4 gives 100. A negative
    // quality would make libgd use its default.
    const int quality = static_cast<int>(std::lround(std::clamp(compressionFactor, 0.0, 1.0) * 100));
    int length = 0;
    void* encoded = gdImageJpegPtr(image(image_), &length, quality);
    return takeBytes(encoded, length);
}

std::optional<Bytes> Bitmap::pngData() const {
    int length = 0;
    void* encoded = gdImagePngPtr(image(image_), &length);
    return takeBytes(encoded, length);
}

Bytes drawnPicture(std::uint32_t rgb, int pictureSide) {
    gdImagePtr canvas = gdImageCreateTrueColor(pictureSide, pictureSide);
    if (!canvas)
        return {};
    const auto channel = [rgb](int shift) { return static_cast<int>((rgb >> shift) & 0xFF); };
    // Moves a channel two thirds of the way to white: 90 becomes 255 - 165 / 3 = 200.
    const auto lighter = [&](int shift) { return 255 - (255 - channel(shift)) / 3; };
    const int background = gdImageColorAllocate(canvas, channel(16), channel(8), channel(0));
    const int figure = gdImageColorAllocate(canvas, lighter(16), lighter(8), lighter(0));
    gdImageFilledRectangle(canvas, 0, 0, pictureSide - 1, pictureSide - 1, background);
    const int c = pictureSide / 2;
    // With a side of 100 the head is a circle 40 wide around (50, 40). The shoulders are an
    // ellipse 75 by 60 centred on the bottom edge, so just its upper half shows, from about y =
    // 70.
    gdImageFilledEllipse(canvas, c, pictureSide * 2 / 5, pictureSide * 2 / 5, pictureSide * 2 / 5, figure);
    gdImageFilledEllipse(canvas, c, pictureSide, pictureSide * 3 / 4, pictureSide * 3 / 5, figure);
    // Few colours: a small file, since rows send their pictures to the page.
    gdImageTrueColorToPalette(canvas, 0, 16);
    int length = 0;
    void* encoded = gdImagePngPtr(canvas, &length);
    gdImageDestroy(canvas);
    return takeBytes(encoded, length).value_or(Bytes{});
}

Result<Bytes> readPictureFile(const std::string& machinePath) {
    const auto machine = AccountAdministration::machine();
    const auto file = machine ? machine->resolve(machinePath) : std::nullopt;
    if (!file)
        return PlatformError{pictureUnreadable, "The picture is not inside the computer’s disk."};
    std::error_code error;
    // With an error code given, a missing or unreachable path answers false instead of throwing.
    if (!fs::is_regular_file(*file, error))
        return PlatformError{pictureUnreadable, "The picture is not a file."};
    const auto length = fs::file_size(*file, error);
    if (error)
        return PlatformError{pictureUnreadable, "The picture cannot be read."};
    // Refused by its reported size first, before a buffer is allocated for it.
    if (length > maxPictureFileBytes)
        return PlatformError{pictureTooLarge, "The picture is larger than 10 MB."};
    // Read no more than the limit allows, should the file grow meanwhile.
    std::ifstream in(*file, std::ios::binary);
    Bytes bytes(static_cast<std::size_t>(length) + 1);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (in.bad())
        return PlatformError{pictureUnreadable, "The picture cannot be read."};
    // A file that shrank ends the read early, which sets no bad bit, so the count read decides the
    // size. The spare byte lets a file that grew past the limit show up in the next check.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > maxPictureFileBytes)
        return PlatformError{pictureTooLarge, "The picture is larger than 10 MB."};
    const auto size = headerSize(bytes);
    if (!size || size->width <= 0 || size->height <= 0)
        return PlatformError{notAPicture, "The file is not a PNG or JPEG picture."};
    if (size->width > maxPictureSide || size->height > maxPictureSide)
        return PlatformError{pictureTooLarge, "The picture is wider or taller than 8,000 pixels."};
    return bytes;
}

} // namespace pane::images
