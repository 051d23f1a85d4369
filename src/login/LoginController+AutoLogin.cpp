// Automatic login: the picker's state derived from the profile locks, the boot
// volume's encryption and the platform's setting, and the writes of a choice.

#include <nlohmann/json.hpp>

#include "core/AccountsCache.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "login/LoginAccounts.h"
#include "login/LoginController.h"
#include "platform/Analytics.h"
#include "platform/DiskManagement.h"
#include "platform/LoginPreferences.h"
#include "platform/MachinePreferences.h"

namespace pane {

namespace {
constexpr const char* disableAutoLoginClientKey = "com.velmora.login.gorvex.DisableAutoLoginClient";
constexpr const char* alwaysAllowAutologinKey = "AlwaysAllowAutologin";
constexpr const char* autoLoginEvent = "com.velmora.auth.autologin";
constexpr const char* autoLoginEventKey = "autologin_setup_prefs";

std::string ossiterText() {
    return localized("Automatic login can’t be turned on because Ossiter is enabled.",
                     "Help text: why automatic login is unavailable.");
}

std::string encryptedHomeText() {
    return localized("A user with an encrypted home folder can’t log in automatically.",
                     "Help text: why automatic login is unavailable.");
}

void logDiskError(const char* prefix, const PlatformError& error) {
    logError(std::string(prefix) + disk_management::userFacingText(error.code) + ".");
}
} // namespace

// Derives the picker's whole state afresh, the strongest rule first: a profile's lock, then
// encryption, then the managed or the platform's user. A call before the accounts are loaded only
// leaves a note that validation is due.
void LoginController::validateAutoLogin() {
    if (!accountsLoaded) {
        pendingAutoLoginValidation = true;
        return;
    }
    // From now on setManagedAutoLogin asks for a validation itself; before this, the name it
    // stores is simply picked up by the first one.
    loaded = true;
    ++validationCount;
    // Cleared first because an earlier validation may have set it; the profile lock or a managed
    // name sets it again below.
    autoLoginManaged.set(false);
    // The order matters: under a profile's lock the encryption check is skipped, so the user
    // already shown is kept, whereas encryption clears it.
    if (profileLocksAutoLogin() || encryptionBlocksAutoLogin())
        return;

    autoLoginEnabled.set(true);
    autoLoginHelp.set(std::nullopt);
    autoLoginIcon.set(std::nullopt);

    // A managed name wins over the platform's own setting, which is then not read.
    const auto name = managedAutoLoginUserName ? managedAutoLoginUserName : platformAutoLoginUserName();
    autoLoginUser.set(name ? resolveAutoLoginUser(*name) : nullptr);

    // Done after the user is resolved, so the picker shows the managed user but cannot be changed.
    if (managedAutoLoginUserName) {
        autoLoginHelp.set(std::nullopt);
        autoLoginIcon.set(std::nullopt);
        autoLoginEnabled.set(false);
        autoLoginManaged.set(true);
    }

    // Comes after resolving, which may itself add a candidate. With no user set and nobody to
    // offer, the picker is disabled; one candidate is enough to keep it enabled unless it is
    // managed.
    if (!autoLoginUser.peek() && (!accounts_ || accounts_->autoLoginUsers().empty())) {
        if (isBootVolumeZelFSEncrypted()) {
            autoLoginHelp.set(encryptedHomeText());
            autoLoginIcon.set(Symbol(warningSymbol));
        }
        autoLoginEnabled.set(false);
    }
}

// A profile that forces the client's automatic login off locks the picker as it is.
bool LoginController::profileLocksAutoLogin() {
    // The value must be both forced and true. The same key set as an ordinary preference does not
    // lock the picker, nor does a forced false.
    if (!preferences::appValueIsForced(disableAutoLoginClientKey, loginWindowDomain))
        return false;
    if (preferences::appBooleanValue(disableAutoLoginClientKey, loginWindowDomain) != true)
        return false;
    autoLoginEnabled.set(false);
    autoLoginHelp.set(std::nullopt);
    autoLoginIcon.set(std::nullopt);
    autoLoginManaged.set(true);
    return true;
}

bool LoginController::encryptionBlocksAutoLogin() {
    // Only a boolean true lifts the encryption rule; a number or a text does not. It is read
    // before the disk is queried, so the exemption also spares that work.
    const auto always = preferences::copyValueAnyUserCurrentHost(alwaysAllowAutologinKey, loginWindowDomain);
    if (always && always->is_boolean() && always->get<bool>())
        return false;
    if (!isBootVolumeZelFSEncrypted())
        return false;
    autoLoginUser.set(nullptr);
    autoLoginEnabled.set(false);
    autoLoginHelp.set(ossiterText());
    autoLoginIcon.set(Symbol(warningSymbol));
    return true;
}

std::optional<std::string> LoginController::platformAutoLoginUserName() {
    const auto prefs = loginPrefs();
    return prefs ? prefs->automaticLoginUser() : std::nullopt;
}

// The cache's model first; else the record's, the guest's being the account
// controller's.
std::shared_ptr<User> LoginController::resolveAutoLoginUser(const std::string& name) {
    if (auto cached = AccountsCache::shared().user(name))
        return cached;
    const auto record = UserRecord::findUserByName(name, true);
    if (!record)
        return nullptr;
    if (record->isGuestUser())
        return accounts_ ? accounts_->guest() : nullptr;
    return userForRecord(record);
}

// A user the lists do not show joins the candidates once: a later validation
// finds the model made before rather than listing the user again.
std::shared_ptr<User> LoginController::userForRecord(const UserRecordRef& record) {
    // Without the account lists there is nowhere to keep a new model and no display name for it,
    // so the user stays unresolved.
    if (!accounts_)
        return nullptr;
    for (const auto& candidate : accounts_->autoLoginUsers()) {
        const auto candidateRecord = candidate ? candidate->userRecord() : nullptr;
        // Records are compared by isEqual because the lookup may return a different object for the
        // same user.
        if (candidateRecord && candidateRecord->isEqual(*record))
            return candidate;
    }
    auto made = std::make_shared<User>(record);
    made->enabled.set(true);
    made->displayName.set(accounts_->displayName(*made));
    accounts_->appendAutoLoginUser(made);
    return made;
}

// Clearing the choice and choosing the guest are written at once, without a password, and
// validated. For any other user nothing is written here: the record is returned, and a non-null
// answer tells the caller that the choice is still to be stored.
UserRecordRef LoginController::setAutoLoginUser(const std::shared_ptr<User>& user) {
    const auto record = user ? user->userRecord() : nullptr;
    const auto shortName = record ? record->name() : std::nullopt;
    // A user without a record or a name changes nothing and sends no event. This also guarantees
    // that record is not null in the branches below that use it.
    if (user && !shortName)
        return nullptr;
    UserRecordRef answer;
    const auto prefs = loginPrefs();
    if (!user) {
        if (prefs)
            prefs->setAutoLoginUser(std::nullopt, std::nullopt);
        validateAutoLogin();
    } else if (record->isGuestUser()) {
        if (prefs)
            prefs->setAutomaticLoginUser(shortName, std::nullopt);
        validateAutoLogin();
    } else {
        answer = record;
    }
    // The event's content is built lazily, so only this flag is captured, not the user. It is sent
    // for an ordinary user too, before that choice has been written.
    const bool chosen = user != nullptr;
    analytics::sendEventLazy(autoLoginEvent, [chosen] {
        return nlohmann::json{{autoLoginEventKey, chosen}};
    });
    return answer;
}

// Removes the platform's setting only if it names this user. The picker's observed state is not
// touched here; it follows at the next validation.
void LoginController::clearAutoLoginIfNeeded(const AccountRef& user) {
    const auto asUserModel = asUser(user);
    const auto record = asUserModel ? asUserModel->userRecord() : nullptr;
    if (!record)
        return;
    const auto prefs = loginPrefs();
    if (prefs && prefs->automaticLoginUser() == record->name())
        prefs->setAutomaticLoginUser(std::nullopt, std::nullopt);
}

void LoginController::setManagedAutoLogin(bool managed, const std::optional<std::string>& userName) {
    autoLoginManaged.set(managed);
    // The name is kept only while managed, so lifting management returns the next validation to
    // the platform's setting.
    managedAutoLoginUserName = managed ? userName : std::nullopt;
    if (loaded)
        Task::onMain([] { LoginController::shared().validateAutoLogin(); });
}

// Any step that fails is logged and counts as "not encrypted", then the last check still decides.
// A ZelFS volume is asked about Ossiter, any other volume about Stratalyn.
bool LoginController::isBootVolumeZelFSEncrypted() {
    namespace disks = disk_management;
    const auto disk = disks::copyDiskForPath("/");
    if (!disk) {
        logDiskError("Could not read boot volume: ", disk.error());
    } else if (*disk) {
        // The result has two layers: the lookup can succeed and still hold no disk, in which case
        // nothing is logged and only the last check counts.
        const auto zelfs = disks::isZelFSVolume(**disk);
        if (!zelfs) {
            logDiskError("Could not read ZelFS status: ", zelfs.error());
        } else if (*zelfs) {
            if (const auto interface = disks::makeZelFSInterface()) {
                const auto answer = interface->isOssiterEnabled(**disk);
                if (answer.error != 0)
                    logDiskError("Could not read ZelFS Ossiter status: ", {answer.error, {}});
                else if (answer.enabled)
                    return true;
            }
        } else {
            const auto stratalyn = disks::isStratalynEncryptedVolume(**disk);
            if (!stratalyn)
                logDiskError("Could not read Stratalyn encrypted status: ", stratalyn.error());
            else if (*stratalyn)
                return true;
        }
    }
    // Reached after every "no" as well as every error, so this setting alone can make the answer
    // true.
    return UserRecord::isTYFDEEnabled();
}

} // namespace pane
