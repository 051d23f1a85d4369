#include "login/LoginController.h"

#include "foundation/Log.h"
#include "login/LoginAccounts.h"
#include "platform/LoginPreferences.h"

namespace pane {

LoginController::LoginController() = default;

// The rest of initialization: it hands work to queues that may ask for the
// shared instance.
void LoginController::start() {
    initDynamicStore();
    runInBackground([] { LoginController::shared().findACLGroups(); });
    runInBackground([] { LoginController::shared().updateNetworkUserOptionsVisibility(); });
    updateNetworkUserAccessState();
}

std::shared_ptr<LoginPreferences> LoginController::loginPrefs() {
    if (!loginPrefsObtained_) {
        loginPrefs_ = LoginPreferences::sharedLoginPrefs();
        loginPrefsObtained_ = true;
        if (!loginPrefs_)
            logError("The platform provides no login preferences: automatic login is off.");
    }
    return loginPrefs_;
}

void LoginController::accountsDidLoad(std::shared_ptr<LoginAccounts> accounts) {
    accounts_ = std::move(accounts);
    accountsLoaded = true;
    if (pendingAutoLoginValidation)
        Task::onMain([] { LoginController::shared().validateAutoLogin(); });
}

} // namespace pane
