#pragma once
// The account detail sheet: the selected account's name, and OK and Cancel,
// which close the sheet by clearing the selection.

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "ui/View.h"

namespace pane {

class DetailView final : public ui::View {
public:
    explicit DetailView(AccountRef shownAccount);
    ui::Element body() override;

    AccountsController& accountsController;
    AccountRef account;
};

} // namespace pane
