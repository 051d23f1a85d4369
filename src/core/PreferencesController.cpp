#include "core/PreferencesController.h"

#include <memory>

namespace pane {

namespace {
std::unique_ptr<PreferencesController>& sharedController() {
    static std::unique_ptr<PreferencesController> controller;
    return controller;
}
} // namespace

PreferencesController& PreferencesController::shared() {
    auto& controller = sharedController();
    if (!controller)
        controller.reset(new PreferencesController());
    return *controller;
}

bool PreferencesController::hasShared() {
    return static_cast<bool>(sharedController());
}

void PreferencesController::resetSharedForTesting() {
    sharedController().reset();
}

} // namespace pane
