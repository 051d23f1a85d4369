#pragma once
// The one controller of the login options: automatic login, fast user
// switching and the login window's access for network users. Its observed
// fields are what the login-options section shows; everything runs on the main
// queue.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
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

    // The login window's access for network users.
    static constexpr const char* accessGroupName = "com.velmora.access_vestrane";
    static constexpr const char* customGroupName = "com.velmora.vestrane.netaccounts";
    struct ACLGroups {
        GroupRecordRef netAccounts;
        GroupRecordRef access;
        GroupRecordRef custom;
    };
    void findACLGroups();
    void storeACLGroups(const ACLGroups& groups);
    void updateNetworkUserAccessState();
    void setAllowNetworkUsersToLogin(bool allow);
    // The caller stores the sheet's window in `window` first.
    void setAllowedNetworkAccountType(AllowedNetworkAccountType type);
    void createLoginWindowAccessGroup();
    void createLoginWindowNetAccountsGroup();

    // The allowed network accounts: the custom group's members and nested groups.
    static constexpr int pickerOK = 1;
    void reloadAllowedNetworkAccounts();
    static std::optional<NetworkAccount> networkAccount(const std::string& guid, bool isUser);
    // Made and configured at the first read.
    IdentityPicker& identityPicker();
    void addIdentities(int response);
    void removeNetworkAccounts(const std::set<std::string>& ids);

    // The network and search-policy watch.
    static constexpr const char* dynamicStoreName = "preferencepane_accounts";
    static constexpr double dynamicStoreDelay = 2.0;
    void initDynamicStore();
    static void dynamicStoreCallback(DynamicStoreConnection& store,
                                     const std::vector<std::string>& changedKeys, void* context);
    static void scheduleDynamicStoreUpdate(void* context);
    void updateNetworkUserOptionsVisibility();
    void runInBackground(Work work);

    // Lets go of the dynamic store; the shared controller of the program never does.
    ~LoginController();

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

    // The network users' steps.
    void allowAllNetworkAccounts();
    void allowSelectedNetworkAccounts();
    // The picker on `window`, when the type changes to `selected` without accounts.
    void pickAccountsToAllow();
    void runIdentityPicker();
    void addNetworkAccount(const NetworkAccount& account);
    void lookUpAddedAccount(const NetworkAccount& account);
    void appendNetworkAccount(const NetworkAccount& account, std::uint64_t generation);
    void performDynamicStoreUpdate();
    // Whether a picker ending with accounts nests the custom group in the access group.
    bool nestAfterPicking_ = false;
    // Which reload the queued appends belong to; a newer reload drops older ones.
    std::uint64_t reloadGeneration_ = 0;
    int pendingAdditionLookups_ = 0;
};

} // namespace pane
