#pragma once
// Images the system provides: its generic-user picture, its named symbols, the
// icons of type identifiers, and images made from encoded bytes or picture files.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/PlatformImage.h"

namespace pane::system_images {

// The avatar type of the generic-user image that stands for a user without a picture.
inline constexpr int genericUserAvatarType = 2;
inline constexpr const char* genericUserImageName = "generic-user";

PlatformImageRef genericUserImage(int avatarType);

// A system symbol drawn in the given hierarchical colour at the given size;
// none when the system has no symbol of that name.
PlatformImageRef symbol(const std::string& name, const std::string& hierarchicalColor,
                        PlatformImage::Size size);
bool hasSymbol(const std::string& name);

// The icon of a type identifier rendered as a bitmap for `size` points at `scale`.
PlatformImageRef iconForType(const std::string& typeIdentifier, PlatformImage::Size size, double scale);

// The workspace's icon of a file of the simulated disk (an application's, for one).
PlatformImageRef iconForFile(const std::string& machinePath);

// The backing scale factor of the main screen; none without a main screen (the
// machine's "display" section says which).
std::optional<double> mainScreenBackingScale();

// Whether the bytes are an image the system can decode (PNG, JPEG, GIF, TIFF, BMP).
bool canDecode(const std::vector<std::uint8_t>& bytes);
// An image of encoded bytes; none when they are not an image.
PlatformImageRef imageFromData(const std::vector<std::uint8_t>& bytes);
// An image read from a file of the simulated disk; none when the path leaves the
// machine's root folder, cannot be read or is not an image.
PlatformImageRef imageFromFile(const std::string& machinePath);

} // namespace pane::system_images
