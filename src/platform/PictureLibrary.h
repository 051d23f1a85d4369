#pragma once
// The system's picture library: a folder of the simulated disk holding the
// pictures offered for a user. A machine without the folder gets one, filled
// with pictures of our own making, the first time the library is read.

#include <string>
#include <vector>

#include "platform/Images.h"

namespace pane::picture_library {

inline constexpr const char* folder = "/Library/User Pictures";

struct Picture {
    std::string name;        // the file's name without its extension
    std::string machinePath; // where it lies on the simulated disk
    images::Bytes bytes;
};

// The library's PNG and JPEG pictures by name; files that fail the checks of
// images::readPictureFile are left out. Empty without a machine.
std::vector<Picture> pictures();

} // namespace pane::picture_library
