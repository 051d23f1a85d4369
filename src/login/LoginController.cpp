/*
 * Holds automatic-login validation back until the accounts are loaded, stores the fast user
 * switching preference and empties the stored automatic-login user when it names a given account.
 * A validation asked for too early leaves a flag, which accountsDidLoad answers with a new main
 * task.
 */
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

void LoginController::toggleMultiSessionEnable(bool enable) {
    preferences::setAppValue("MultipleSessionEnabled", preferences::Value(enable),
                             preferences::anyApplication);
    ++multiSessionToggleCount;
    lastMultiSessionEnable = enable;
}

void LoginController::clearAutoLoginIfNeeded(const Account& account) {
    constexpr const char* loginWindowDomain = "com.velmora.vestrane";
    constexpr const char* autoLoginUserKey = "autoLoginUser";
    // Only a user record has a login name to compare; accounts backed by another kind of record
    // are left alone.
    const auto* record = dynamic_cast<const UserRecord*>(account.recordPointer());
    if (!record)
        return;
    std::optional<std::string> current;
    if (const auto value = preferences::copyAppValue(autoLoginUserKey, loginWindowDomain);
        value && value->is_string())
        current = value->get<std::string>();
    // A missing or non-string value leaves current empty, which equals no name, so nothing is
    // written then.
    if (current == record->name())
        preferences::setAppValue(autoLoginUserKey, std::nullopt, loginWindowDomain);
}

} // namespace pane
