#pragma once
// The system beep. The stand-in counts each beep, logs it, and tells the
// installed flasher (the host flashes the pane's window) on the main queue.

#include <functional>

namespace pane::system_beep {

void beep();
// Beeps since the start (or the last reset of the shared instances).
int count();
// What the host does to show a beep; none: counting and logging only.
void setFlasher(std::function<void()> flash);

} // namespace pane::system_beep
