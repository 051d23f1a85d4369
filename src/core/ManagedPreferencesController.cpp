#include "core/ManagedPreferencesController.h"

#include <memory>

namespace pane {

namespace {
std::unique_ptr<ManagedPreferencesController>& sharedController() {
    static std::unique_ptr<ManagedPreferencesController> controller;
    return controller;
}
} // namespace

ManagedPreferencesController& ManagedPreferencesController::shared() {
    auto& controller = sharedController();
    if (!controller)
        controller.reset(new ManagedPreferencesController());
    return *controller;
}

bool ManagedPreferencesController::hasShared() {
    return static_cast<bool>(sharedController());
}

void ManagedPreferencesController::resetSharedForTesting() {
    sharedController().reset();
}

} // namespace pane
