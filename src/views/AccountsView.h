#pragma once
// The pane's root view: the users section, the groups section (while there are
// groups) and the login options, with the add buttons and their flows, the
// detail sheet of the selected account, the advanced-options sheets and the
// alerts of a failed deletion and a failed log-out. Building it obtains the
// shared controllers in a fixed order and holds them for the life of the pane.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Account.h"
#include "core/PendingTransactionModel.h"
#include "platform/AccountRecords.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class AccountAdvancedController;
class AccountsController;
class LoginController;
class ManagedPreferencesController;
class PreferencesController;
class SSOController;
class ServersController;

class AccountsView final : public ui::View, public std::enable_shared_from_this<AccountsView> {
public:
    using AccountType = PendingTransactionModel::AccountType;

    // One presentation of an add sheet: whether it has an addition counted.
    struct Addition {
        bool counted = false;
    };

    AccountsView();
    ui::Element body() override;

    ui::Element accountRow(const AccountRef& account);

    // Adding users and groups.
    ui::Element progressRow(const std::string& status);
    ui::Element addUserRow();
    ui::Element addUserButton();
    ui::Element addGroupRow();
    ui::Element addGroupButton();
    ui::Element addAccountsRow();
    void showAddUserSheetIfSpaceAllows();
    // A sheet's reports, on the main queue. Progress 0 counts the addition once
    // per presentation; the completion ends only an addition that was counted.
    void accountCreationProgress(double progress, AccountType kind,
                                 const std::shared_ptr<Addition>& addition);
    void accountCreationCompleted(bool success, const DirectoryRecordRef& record, AccountType kind,
                                  const std::shared_ptr<Addition>& addition);
    std::optional<std::string> diskSpaceAlertMessage() const;

    // The rows of the login-options section.
    std::vector<ui::Element> loginOptions();
    // A choice in the automatic-login picker; a switch of network users' access.
    void pickAutoLoginUser(const std::shared_ptr<User>& chosen);
    void switchNetworkUsers(bool allow);
    void openNetworkAccountsOptions();

    // The help topic of the pane.
    static constexpr const char* helpAnchor = "accounts-pane";

    AccountsController& accountsController;
    AccountAdvancedController& advancedController;
    LoginController& loginController;
    ServersController& serversController;
    SSOController& ssoController;
    PreferencesController& preferencesController;
    ManagedPreferencesController& managedPreferencesController;
    PendingTransactionModel& pendingTransaction;

    ui::State<bool> showAddUserSheet{false};
    ui::State<bool> showAddGroupSheet{false};
    ui::State<bool> showInsufficientDiskSpaceAlert{false};
    ui::State<std::optional<std::string>> additionalDiskSpaceNeeded{std::nullopt};
    ui::State<bool> showUserAdvancedView{false};
    ui::State<bool> showGroupAdvancedView{false};
    ui::State<bool> showAutoLoginSheet{false};
    ui::State<UserRecordRef> selectedAutoLoginUser{nullptr};
    ui::State<bool> showNetworkAccountsOptions{false};

private:
    ui::Element usersSection();
    ui::Element groupsSection();
    ui::Element loginOptionsSection();
    ui::Element attachAddSheets(ui::Element section);
    ui::Element autoLoginRow();
    ui::Element autoLoginLabel();
    ui::Element networkUsersRow();
};

} // namespace pane
