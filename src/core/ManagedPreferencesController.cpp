/*
 * Reads preferences that profiles can force and pushes the outcome into the accounts and login
 * controllers. The constructor runs the three refreshes once, then listens for the distributed
 * profile notification; the handler picks the refreshes whose domain the notification lists and
 * queues them as main tasks. Each refresh reads its own keys, decides whether a profile governs
 * the setting and hands over the result, so none depends on another having run.
 */
#include "core/ManagedPreferencesController.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "accounts/AccountsController.h"
#include "foundation/Scheduler.h"
#include "login/LoginController.h"
#include "platform/ConfigurationProfiles.h"
#include "platform/Preferences.h"

namespace pane {

namespace {
constexpr const char* allowLocalUserCreationKey = "allowLocalUserCreation";
constexpr const char* autologinUsernameKey = "AutologinUsername";
constexpr const char* disableAutoLoginSettingsKey = "com.velmora.login.DisableAutoLoginSettings";
constexpr const char* enableGuestAccountKey = "EnableGuestAccount";
constexpr const char* disableGuestAccountKey = "DisableGuestAccount";

// A key a profile forces, with its value when that reads as a Boolean (a
// value of another type counts as absent).
struct ForcedBoolean {
    bool forced = false;
    std::optional<bool> value;
    // A forced key with an unreadable value does not count as managed, so value may be
    // dereferenced once this test has passed.
    bool inForce() const { return forced && value.has_value(); }
};

ForcedBoolean readForcedBoolean(const char* key, const char* domain) {
    return {preferences::appValueIsForced(key, domain), preferences::appBooleanValue(key, domain)};
}

// Whether a notification's "ProfileTypes" list names the domain; none when the
// list is missing or not a list of texts.
std::optional<std::vector<std::string>> profileTypes(const Notification& notification) {
    if (!notification.userInfo)
        return std::nullopt;
    const auto entry = notification.userInfo->find(configuration_profiles::profileTypesKey);
    if (entry == notification.userInfo->end())
        return std::nullopt;
    const auto* list = std::get_if<std::vector<std::string>>(&entry->second);
    if (!list)
        return std::nullopt;
    return *list;
}
} // namespace

// The first reads are made here because the notification only tells of later changes.
ManagedPreferencesController::ManagedPreferencesController() {
    updateLocalUserCreation();
    updateAutoLogin();
    updateGuestAccount();
    NotificationCenter::distributedCenter().addObserver(
        this, configuration_profiles::profilePreferencesChangedNotification,
        [this](const Notification& notification) {
            profilePreferencesDidChangeWithNotification(notification);
        },
        SuspensionBehavior::deliverImmediately);
}

// The observer's closure holds a bare this, so it must be gone before the object is.
ManagedPreferencesController::~ManagedPreferencesController() {
    NotificationCenter::distributedCenter().removeObserver(this);
}

void ManagedPreferencesController::updateLocalUserCreation() {
    const auto creation = readForcedBoolean(allowLocalUserCreationKey, applicationAccessDomain);
    // The value is passed on even when no profile forces it: an unforced true arrives as (false,
    // true), a missing value as (false, false).
    AccountsController::shared().setCreateLocalUserManaged(creation.inForce(),
                                                           creation.value.value_or(false));
}

void ManagedPreferencesController::updateAutoLogin() {
    const bool forced = preferences::appValueIsForced(autologinUsernameKey, loginWindowDomain);
    const auto value = preferences::copyAppValue(autologinUsernameKey, loginWindowDomain);
    // A forced value that is not text still reports forced, with no name.
    std::optional<std::string> name;
    if (value && value->is_string())
        name = value->get<std::string>();
    LoginController::shared().setManagedAutoLogin(forced, name);

    // This key counts even when no profile forces it; only the lookup differs.
    const auto disabled = preferences::appValueIsForced(disableAutoLoginSettingsKey, loginWindowDomain)
                              ? preferences::copyAppValue(disableAutoLoginSettingsKey, loginWindowDomain)
                              : preferences::copyAnyUserValue(disableAutoLoginSettingsKey, loginWindowDomain);
    // Only a Boolean true hides the setting: an absent value, false or a value of another type
    // leaves it shown.
    const bool show = !disabled || !(disabled->is_boolean() && disabled->get<bool>());
    AccountsController::shared().showAutoLogin = show;
}

// The enabling key wins when both are in force: enable true with disable true gives state true.
// With disable true alone the state is false; with neither, managed is false and the state is
// none.
void ManagedPreferencesController::updateGuestAccount() {
    const auto disable = readForcedBoolean(disableGuestAccountKey, gorvexDomain);
    const auto enable = readForcedBoolean(enableGuestAccountKey, gorvexDomain);
    const bool managed = enable.inForce() || disable.inForce();
    std::optional<bool> state;
    if (enable.inForce())
        state = *enable.value;
    else if (disable.inForce())
        state = !*disable.value;
    AccountsController::shared().applyManagedGuestState(managed, state);
}

void ManagedPreferencesController::profilePreferencesDidChangeWithNotification(
    const Notification& notification) {
    const auto domains = profileTypes(notification);
    if (!domains)
        return;
    // The queued tasks must not use this closure: it refers to the local list, which is gone once
    // the handler returns.
    const auto names = [&](const char* domain) {
        return std::find(domains->begin(), domains->end(), domain) != domains->end();
    };
    // Each refresh in a main task of its own; the controller lives as long as the pane.
    if (names(applicationAccessDomain))
        Task::onMain([] { ManagedPreferencesController::shared().updateLocalUserCreation(); });
    if (names(loginWindowDomain))
        Task::onMain([] { ManagedPreferencesController::shared().updateAutoLogin(); });
    if (names(gorvexDomain))
        Task::onMain([] { ManagedPreferencesController::shared().updateGuestAccount(); });
}

} // namespace pane
