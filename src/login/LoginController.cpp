#include "login/LoginController.h"

#include <nlohmann/json.hpp>

#include "platform/Preferences.h"

namespace pane {

namespace {
std::unique_ptr<LoginController>& sharedLoginController() {
    static std::unique_ptr<LoginController> controller;
    return controller;
}
} // namespace

LoginController& LoginController::shared() {
    auto& controller = sharedLoginController();
    if (!controller)
        controller = std::make_unique<LoginController>();
    return *controller;
}

bool LoginController::hasShared() {
    return static_cast<bool>(sharedLoginController());
}

void LoginController::resetSharedForTesting() {
    sharedLoginController().reset();
}

void LoginController::validateAutoLogin() {
    if (!accountsLoaded) {
        pendingAutoLoginValidation = true;
        return;
    }
    loaded = true;
    ++validationCount;
}

void LoginController::toggleMultiSessionEnable(bool enable) {
    preferences::setAppValue("MultipleSessionEnabled", preferences::Value(enable),
                             preferences::anyApplication);
    ++multiSessionToggleCount;
    lastMultiSessionEnable = enable;
}

} // namespace pane
