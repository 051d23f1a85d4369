#pragma once
// The account sections of the detail sheet, as far as the sheet needs them: the
// user's full name, the group's name (each with its warning line) and the
// guest's name. The full sections come with their own views.

#include <memory>

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "ui/View.h"

namespace pane {

class UserDetailView final : public ui::View {
public:
    explicit UserDetailView(std::shared_ptr<User> shownUser);
    ui::Element body() override;

    AccountsController& accountsController;
    ui::State<std::shared_ptr<User>> user;
};

class GroupDetailView final : public ui::View {
public:
    GroupDetailView(ui::CurrentWindowAction window, AccountsController& controller,
                    std::shared_ptr<Group> shownGroup);
    ui::Element body() override;

    ui::CurrentWindowAction withCurrentWindow;
    AccountsController& accountsController;
    ui::State<std::shared_ptr<Group>> group;
    ui::State<bool> groupNameFocused{false};
};

class GuestDetailView final : public ui::View {
public:
    GuestDetailView(AccountRef guestAccount, bool inProgress);
    ui::Element body() override;

    AccountsController& accountsController;
    ui::State<AccountRef> guest;
    ui::State<bool> progress;
};

} // namespace pane
