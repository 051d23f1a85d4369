/*
 * Counts beeps and calls the installed listener on the beeping thread.
 */
#include "platform/SystemSound.h"

#include <atomic>
#include <mutex>

#include "foundation/SharedInstance.h"

namespace pane {

namespace {
std::atomic<int> beeps{0};
std::mutex listenerMutex;
std::function<void()>& listener() {
    static std::function<void()> value;
    return value;
}
// A shared-state reset zeroes the count but leaves the listener installed.
const SharedStateReset beepReset{[] { beeps = 0; }};
} // namespace

void SystemSound::beep() {
    ++beeps;
    std::function<void()> told;
    {
        std::lock_guard lock(listenerMutex);
        // Copied so the call happens outside the lock; a listener that calls setBeepListener would
        // otherwise deadlock.
        told = listener();
    }
    if (told)
        told();
}

int SystemSound::beepCount() {
    return beeps.load();
}

void SystemSound::setBeepListener(std::function<void()> value) {
    std::lock_guard lock(listenerMutex);
    listener() = std::move(value);
}

} // namespace pane
