#include "server/ServersController.h"

#include <memory>

#include "foundation/Log.h"

namespace pane {

namespace {
std::unique_ptr<ServersController>& sharedController() {
    static std::unique_ptr<ServersController> controller;
    return controller;
}
} // namespace

ServersController& ServersController::shared() {
    auto& controller = sharedController();
    if (!controller)
        controller.reset(new ServersController());
    return *controller;
}

bool ServersController::hasShared() {
    return static_cast<bool>(sharedController());
}

void ServersController::resetSharedForTesting() {
    sharedController().reset();
}

void ServersController::startUpdating() {
    ++updateStarts_;
    logDebug("Directory server updating started.");
}

} // namespace pane
