/*
 * Keeps a process-wide list of noted calls behind one mutex. Notes are dropped while recording is
 * off; turning it off keeps those already made, until take hands them over or the reset callback
 * clears them.
 */
#include "platform/RecordCalls.h"

#include <mutex>
#include <utility>

#include "foundation/SharedInstance.h"

namespace pane::record_calls {

namespace {
std::mutex callsMutex;
bool recording = false;
std::vector<std::string>& calls() {
    static std::vector<std::string> noted;
    return noted;
}
const SharedStateReset callsReset{[] {
    std::lock_guard lock(callsMutex);
    recording = false;
    calls().clear();
}};
} // namespace

void setRecording(bool on) {
    std::lock_guard lock(callsMutex);
    recording = on;
}

void note(std::string call) {
    std::lock_guard lock(callsMutex);
    if (recording)
        calls().push_back(std::move(call));
}

std::vector<std::string> take() {
    std::lock_guard lock(callsMutex);
    return std::exchange(calls(), {});
}

} // namespace pane::record_calls
