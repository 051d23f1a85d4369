#include "advanced-options/AccountAdvancedController.h"

#include <memory>

namespace pane {

namespace {
std::unique_ptr<AccountAdvancedController>& sharedController() {
    static std::unique_ptr<AccountAdvancedController> controller;
    return controller;
}
} // namespace

AccountAdvancedController& AccountAdvancedController::shared() {
    auto& controller = sharedController();
    if (!controller)
        controller.reset(new AccountAdvancedController());
    return *controller;
}

bool AccountAdvancedController::hasShared() {
    return static_cast<bool>(sharedController());
}

void AccountAdvancedController::resetSharedForTesting() {
    sharedController().reset();
}

void AccountAdvancedController::loadInfo(const AccountRef& loaded) {
    account.set(loaded);
}

} // namespace pane
