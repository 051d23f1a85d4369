#pragma once
// The one controller of the login options: automatic login, fast user
// switching and the login window's access for network users. Its observed
// fields are what the login-options section shows; everything runs on the main
// queue.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Account.h"
#include "core/NetworkAccount.h"
#include "foundation/Observation.h"
#include "foundation/Scheduler.h"
#include "foundation/SharedInstance.h"
#include "platform/AccountRecords.h"
#include "platform/PlatformWindow.h"

namespace pane {

class IdentityPicker;
class DynamicStoreConnection;
class LoginAccounts;
class LoginPreferences;

class LoginController : public SharedInstance<LoginController> {
public:
    enum class AllowedNetworkAccountType { all, selected };
    // A system symbol shown beside the help text.
    using Symbol = std::string;

    static constexpr const char* loginWindowDomain = "com.velmora.vestrane";
    static constexpr const char* warningSymbol = "warning-triangle-filled";

    LoginController(const LoginController&) = delete;
    LoginController& operator=(const LoginController&) = delete;

    ObservationRegistrar& registrar() { return registrar_; }

private:
    ObservationRegistrar registrar_;

public:
    bool showNetAccounts = false;
    Observed<std::shared_ptr<User>, AccountRefEqual> autoLoginUser{nullptr, &registrar_};
    Observed<bool> autoLoginEnabled{true, &registrar_};
    Observed<std::optional<Symbol>> autoLoginIcon{std::nullopt, &registrar_};
    Observed<std::optional<std::string>> autoLoginHelp{std::nullopt, &registrar_};
    Observed<bool> showNetworkUserOptions{false, &registrar_};
    Observed<bool> allowNetworkUsersToLoginState{false, &registrar_};
    Observed<AllowedNetworkAccountType> allowedNetworkAccountType{AllowedNetworkAccountType::all,
                                                                  &registrar_};
    Observed<std::vector<NetworkAccount>> allowedNetworkAccounts{{}, &registrar_};
    Observed<bool> showProgress{false, &registrar_};
    bool loaded = false;
    Observed<bool> autoLoginManaged{false, &registrar_};
    std::optional<std::string> managedAutoLoginUserName;
    GroupRecordRef netAccountsGroup;
    GroupRecordRef loginWindowAccessGroup;
    GroupRecordRef loginWindowNetAccountsGroup;
    std::weak_ptr<const PlatformWindow> window;

private:
    std::shared_ptr<IdentityPicker> identityPicker_;
    std::shared_ptr<LoginPreferences> loginPrefs_;
    bool loginPrefsObtained_ = false;

public:
    std::shared_ptr<DynamicStoreConnection> dynamicStore;
    std::shared_ptr<WorkItem> pendingDynamicStoreWorkItem;
    bool accountsLoaded = false;
    bool pendingAutoLoginValidation = false;

    // The platform's login-preferences object, asked for once; none when the
    // platform has none.
    std::shared_ptr<LoginPreferences> loginPrefs();

    // Told by the accounts controller at the end of its first load, with what
    // the validations read of its lists: a validation asked for before then
    // runs now, in a main task of its own.
    void accountsDidLoad(std::shared_ptr<LoginAccounts> accounts);

    // Automatic login.
    void validateAutoLogin();
    // After authentication: applies off and the guest here (nil), or answers
    // the record the platform's automatic-login sheet is to ask about.
    UserRecordRef setAutoLoginUser(const std::shared_ptr<User>& user);
    void clearAutoLoginIfNeeded(const AccountRef& user);
    void setManagedAutoLogin(bool managed, const std::optional<std::string>& userName);
    bool isBootVolumeZelFSEncrypted();

    // Fast user switching.
    static constexpr const char* userMenuExtra = "com.velmora.menuextra.velmorauser";
    static constexpr const char* userMenuExtraPath = "/System/Library/CoreServices/Menu Extras/User.menu";
    static constexpr int userMenuExtraPosition = -10014;
    void toggleMultiSessionEnable(bool enable);

    // The login window's access for network users; the least the section needs
    // until the access groups are looked up: allowed, for all of them.
    void initDynamicStore();
    void runInBackground(Work work);
    void findACLGroups();
    void updateNetworkUserOptionsVisibility();
    void updateNetworkUserAccessState();
    void setAllowNetworkUsersToLogin(bool allow);
    void reloadAllowedNetworkAccounts();

    // How many validations ran past the wait for the account lists.
    int validationCount = 0;

private:
    friend SharedInstance<LoginController>;
    LoginController();
    void start();

    // The steps of a validation.
    bool profileLocksAutoLogin();
    bool encryptionBlocksAutoLogin();
    std::optional<std::string> platformAutoLoginUserName();
    std::shared_ptr<User> resolveAutoLoginUser(const std::string& name);
    std::shared_ptr<User> userForRecord(const UserRecordRef& record);

    std::shared_ptr<LoginAccounts> accounts_;
};

} // namespace pane
