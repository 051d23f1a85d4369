#pragma once
// Who manages a setting that the user cannot change, as the host shows it.

#include <cstdint>

namespace pane {

enum class ManagedBy : std::uint8_t { profile };

} // namespace pane
