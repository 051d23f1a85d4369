#pragma once
// The account sections of the detail sheet, as far as the sheet needs them: the
// user's full name with its warning line; while shown, it lends the controller
// its password action (a deep link asking for the password runs it). The full
// section comes with its own view.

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
    // The picture editor's flag.
    ui::State<bool> showAvatarPicker{false};
};

} // namespace pane
