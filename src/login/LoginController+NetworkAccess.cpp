// The login window's access for network users, as far as the section needs it
// before the access groups and the network watch are built: no group is known,
// so network users read allowed, all of them, and nothing else changes.

#include "login/LoginController.h"

namespace pane {

void LoginController::initDynamicStore() {}

void LoginController::runInBackground(Work work) {
    Scheduler::global(Priority::defaultPriority).async(std::move(work));
}

void LoginController::findACLGroups() {}

void LoginController::updateNetworkUserOptionsVisibility() {}

void LoginController::updateNetworkUserAccessState() {
    const bool noGroupKnown = !loginWindowAccessGroup;
    allowNetworkUsersToLoginState.set(noGroupKnown);
    allowedNetworkAccountType.set(AllowedNetworkAccountType::all);
}

void LoginController::setAllowNetworkUsersToLogin(bool) {}

void LoginController::reloadAllowedNetworkAccounts() {}

} // namespace pane
