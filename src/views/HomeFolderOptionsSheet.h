#pragma once
// The sheet that asks what becomes of a deleted user's home folder: save it in
// a disk image, leave it in place, or delete it (erased securely when the left
// Option key is held at "Delete User"). Its choice lives in the controller.

#include <functional>

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "ui/View.h"

namespace pane {

class HomeFolderOptionsSheet final : public ui::View {
public:
    // `close` ends the sheet (the detail sheet's presentation flag).
    HomeFolderOptionsSheet(AccountRef deletedAccount, std::function<void()> close);
    ui::Element body() override;

    void confirmDeleteUser();
    void cancelDeleteUser();

    AccountsController& accountsController;
    AccountRef account;

private:
    ui::Element header();
    std::function<void()> close_;
};

} // namespace pane
