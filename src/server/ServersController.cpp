#include "server/ServersController.h"

#include "foundation/Log.h"

namespace pane {

void ServersController::startUpdating() {
    ++updateStarts_;
    logDebug("Directory server updating started.");
}

} // namespace pane
