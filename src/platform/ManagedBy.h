#pragma once
// Who manages a setting that the user cannot change, as the host shows it.

#include <cstdint>

namespace pane {

// `profile`: a configuration profile; `managedAccount`: the account is managed
// (the host's own settings lock it).
enum class ManagedBy : std::uint8_t { profile, managedAccount };

} // namespace pane
