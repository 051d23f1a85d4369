/*
 * Keeps one process-wide list of held key codes behind a mutex; setHeldKeys replaces the whole
 * list instead of adding to it, so a key absent from the latest call counts as released.
 */
#include "platform/KeyState.h"

#include <algorithm>
#include <mutex>

namespace pane::key_state {

namespace {
std::mutex heldMutex;
std::vector<std::uint16_t> held;
} // namespace

bool isKeyDown(std::uint16_t virtualKeyCode) {
    std::lock_guard lock(heldMutex);
    return std::ranges::find(held, virtualKeyCode) != held.end();
}

void setHeldKeys(std::vector<std::uint16_t> keys) {
    std::lock_guard lock(heldMutex);
    held = std::move(keys);
}

std::optional<std::uint16_t> keyCodeNamed(const std::string& name) {
    if (name == "AltLeft")
        return leftOption;
    if (name == "AltRight")
        return rightOption;
    return std::nullopt;
}

} // namespace pane::key_state
