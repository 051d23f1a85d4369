/*
 * Builds image references for system pictures, symbols and icons, and turns encoded bytes or files
 * into images. Many results are named references whose name carries the variant, such as the
 * avatar type or colour. Encoded input first passes a check of its leading bytes. Functions that
 * need the machine fetch it on each call and answer none without one.
 */
#include "platform/SystemImages.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <string_view>

#include "platform/AccountAdministration.h"
#include "platform/Images.h"
#include "platform/Machine.h"
#include "platform/sections/DisplaySection.h"

namespace pane::system_images {

namespace {
constexpr std::array<std::string_view, 6> knownSymbols{
    "person-circle", "person-circle-filled", "person-2-circle", "person-2-circle-filled", "lock", "lock-open",
};

// The size is compared first, because equal would otherwise read past the end of a short input.
bool startsWith(const std::vector<std::uint8_t>& bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}
} // namespace

PlatformImageRef genericUserImage(int avatarType) {
    // Pixels of our own: a lighter figure on grey; small, as every row without a picture sends it.
    constexpr int side = 64;
    // Each avatar type gets its own name: type 2 gives "generic-user-2". The same name serves the
    // drawn picture and the fallback.
    const std::string name = std::string(genericUserImageName) + "-" + std::to_string(avatarType);
    if (auto drawn = images::imageFromData(images::drawnPicture(0x9A9AA0, side), name))
        return drawn;
    return PlatformImage::named(name, {});
}

bool hasSymbol(const std::string& name) {
    return std::find(knownSymbols.begin(), knownSymbols.end(), name) != knownSymbols.end();
}

PlatformImageRef symbol(const std::string& name, const std::string& hierarchicalColor,
                        PlatformImage::Size size) {
    if (!hasSymbol(name))
        return nullptr;
    // The colour becomes part of the name: "lock" in "red" is "lock@red", and an empty colour
    // leaves "lock".
    return PlatformImage::named(hierarchicalColor.empty() ? name : name + "@" + hierarchicalColor, size);
}

PlatformImageRef iconForType(const std::string& typeIdentifier, PlatformImage::Size size, double scale) {
    // Points become pixels: 32 by 32 at scale 2 asks for 64 by 64.
    return PlatformImage::named(typeIdentifier, {size.width * scale, size.height * scale});
}

PlatformImageRef iconForFile(const std::string& machinePath) {
    return PlatformImage::named("file-icon:" + machinePath, {});
}

std::optional<double> mainScreenBackingScale() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto display = machine->section<DisplaySection>();
    // A scale of zero or less is treated like no main screen, so callers get a positive factor or
    // none.
    if (!display || !display->backingScale || *display->backingScale <= 0)
        return std::nullopt;
    return display->backingScale;
}

bool canDecode(const std::vector<std::uint8_t>& bytes) {
    // Only the signature is compared, so a truncated or damaged picture still passes. "GIF8" is
    // the common start of GIF87a and GIF89a, and the II and MM forms are the two byte orders of
    // TIFF.
    return startsWith(bytes, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
           startsWith(bytes, {0xFF, 0xD8, 0xFF}) || startsWith(bytes, {'G', 'I', 'F', '8'}) ||
           startsWith(bytes, {'I', 'I', 0x2A, 0x00}) || startsWith(bytes, {'M', 'M', 0x00, 0x2A}) ||
           startsWith(bytes, {'B', 'M'});
}

PlatformImageRef imageFromData(const std::vector<std::uint8_t>& bytes) {
    if (!canDecode(bytes))
        return nullptr;
    return PlatformImage::fromData(bytes);
}

PlatformImageRef imageFromFile(const std::string& machinePath) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto file = machine->resolve(machinePath);
    if (!file)
        return nullptr;
    std::ifstream in(*file, std::ios::binary);
    if (!in)
        return nullptr;
    // The stream buffer iterator keeps whitespace bytes, which a formatted read would skip. The
    // bytes serve only the check; the image itself is made from the resolved path.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!canDecode(bytes))
        return nullptr;
    return PlatformImage::fromFile(*file);
}

} // namespace pane::system_images
