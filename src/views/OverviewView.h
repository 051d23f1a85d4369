#pragma once
// The content of every account row: the picture as a small round button (for a
// user it opens the picture editor), the display name and the role line. A row
// of a user logged in on another session carries a badge and is disabled, as is
// a row whose account is being deleted.

#include "core/Account.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class OverviewView final : public ui::View {
public:
    explicit OverviewView(AccountRef shownAccount) : account(std::move(shownAccount)) {}
    ui::Element body() override;

    ui::State<AccountRef> account;
    ui::State<bool> showAvatarPicker{false};

    // The row is the logged-in user's own (never while `me` is unknown).
    static bool isOwnRow(const Account& account);
};

} // namespace pane
