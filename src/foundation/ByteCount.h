#pragma once

#include <cstdint>
#include <string>

namespace pane {

// A byte count in the file style, decimal units: "Zero KB", "1 byte", "512 bytes",
// "2 KB", "1.5 MB", "1.23 GB".
std::string formatByteCount(std::int64_t bytes);

} // namespace pane
