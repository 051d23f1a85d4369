// Whether the selected account may ask for a mobile home: only the logged-in
// network user without one, unless a profile makes mobile homes at login.

#include "accounts/AccountsController.h"
#include "platform/Preferences.h"

namespace pane {

void AccountsController::updateMobileAccountState() {
    const auto current = me.peek();
    if (!sameAccount(selectedAccount.peek().get(), current.get())) {
        createMobileHomeAllowed = false;
        return;
    }
    if (preferences::appBooleanValue("forceShowUI", "gorvexMobility").value_or(false))
        debugMobileHomeSet = true;
    constexpr const char* createAtLogin = "com.velmora.cachedaccounts.CreateAtLogin";
    if (preferences::appValueIsForced(createAtLogin, "com.velmora.Gorvex") &&
        preferences::appBooleanValue(createAtLogin, "com.velmora.Gorvex").value_or(false)) {
        createMobileHomeAllowed = false;
        return;
    }
    const auto record = current ? current->userRecord() : nullptr;
    if (!record) {
        createMobileHomeAllowed = false;
        return;
    }
    createMobileHomeAllowed = !record->hasMobileHomeDirectory() && !record->isLocal();
}

} // namespace pane
