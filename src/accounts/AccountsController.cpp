#include "accounts/AccountsController.h"

#include "login/LoginController.h"

namespace pane {

namespace {
std::unique_ptr<AccountsController>& sharedAccountsController() {
    static std::unique_ptr<AccountsController> controller;
    return controller;
}
} // namespace

AccountsController::AccountsController() : loginControllerExistedAtCreation(LoginController::hasShared()) {}

AccountsController& AccountsController::shared() {
    auto& controller = sharedAccountsController();
    if (!controller)
        controller = std::make_unique<AccountsController>();
    return *controller;
}

bool AccountsController::hasShared() { return static_cast<bool>(sharedAccountsController()); }

void AccountsController::resetSharedForTesting() { sharedAccountsController().reset(); }

void AccountsController::revealElement(const std::string& key) { revealedKeys.push_back(key); }

} // namespace pane
