#pragma once
// The event system's key state: whether a key, by virtual key code, is held
// now. The window reports the keys held with each action it sends.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pane::key_state {

inline constexpr std::uint16_t leftOption = 0x3A;
inline constexpr std::uint16_t rightOption = 0x3D;

bool isKeyDown(std::uint16_t virtualKeyCode);
// The keys held from now on (the window's report, or a test's).
void setHeldKeys(std::vector<std::uint16_t> keys);
// The virtual key code of a key the window names ("AltLeft", "AltRight"); none for others.
std::optional<std::uint16_t> keyCodeNamed(const std::string& name);

} // namespace pane::key_state
