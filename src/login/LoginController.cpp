#include "login/LoginController.h"

#include <nlohmann/json.hpp>

#include "foundation/Scheduler.h"
#include "platform/Preferences.h"

namespace pane {

void LoginController::validateAutoLogin() {
    if (!accountsLoaded) {
        pendingAutoLoginValidation = true;
        return;
    }
    loaded = true;
    ++validationCount;
}

void LoginController::accountsDidLoad() {
    accountsLoaded = true;
    if (pendingAutoLoginValidation)
        Task::onMain([] { LoginController::shared().validateAutoLogin(); });
}

void LoginController::setManagedAutoLogin(bool managed, std::optional<std::string> userName) {
    autoLoginManaged = managed;
    managedAutoLoginUserName = managed ? std::move(userName) : std::nullopt;
    if (loaded)
        Task::onMain([] { LoginController::shared().validateAutoLogin(); });
}

void LoginController::toggleMultiSessionEnable(bool enable) {
    preferences::setAppValue("MultipleSessionEnabled", preferences::Value(enable),
                             preferences::anyApplication);
    ++multiSessionToggleCount;
    lastMultiSessionEnable = enable;
}

} // namespace pane
