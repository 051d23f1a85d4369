#pragma once
// The account detail sheet: the section of the account's kind, and its toolbar:
// help, the own contact card or the delete button, Cancel (Command-Escape) and
// OK (Return), which saves a name edit after an administrator's authentication
// and registers its undo with the host. The delete button's road (authentication,
// the group alert or the user's checks, the home-folder options) is in
// DetailView+Deletion.cpp.

#include <memory>
#include <optional>
#include <string>

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "platform/PlatformError.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class DetailView final : public ui::View, public std::enable_shared_from_this<DetailView> {
public:
    explicit DetailView(AccountRef shownAccount);
    ui::Element body() override;

    void cancelEdits();
    void commitEdits();

    // The delete road, after the administrator has authenticated.
    void deleteTapped();
    void continueAfterTokenStep(bool succeeded, std::optional<PlatformError> error,
                                const std::shared_ptr<User>& user);
    void proceedWithDeletion(bool succeeded, std::optional<PlatformError> error,
                             const std::shared_ptr<User>& user);
    void confirmDeleteGroup();

    AccountsController& accountsController;
    ui::State<AccountRef> account;
    ui::State<bool> showDeleteHomeFolderOptionsSheet{false};
    ui::State<bool> showDeleteGroupAlert{false};
    // The description of the error a check before the deletion reported.
    ui::State<std::optional<std::string>> deleteAccountError{std::nullopt};

    // The toolbar's record test: the shown account is the logged-in user's own.
    static bool showsOwnAccount(const Account& shown, const std::shared_ptr<User>& me);

private:
    ui::Element accountSection(const AccountRef& shown);
    ui::Element toolbarItems(ui::Element form, const AccountRef& shown);
    ui::Element deleteButton(const AccountRef& shown);
    ui::Element deleteErrorAlert(ui::Element button, const AccountRef& shown);
    ui::Element deleteGroupAlert(ui::Element form, const AccountRef& shown);
    ui::Element homeFolderOptionsSheet(ui::Element form, const AccountRef& shown);
    // OK after a successful authentication.
    void saveEdits();
    void registerUndo(const AccountRef& saved, std::function<void()> restore);
};

} // namespace pane
