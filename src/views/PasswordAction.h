#pragma once
// The action of a user section's password button ("Change…" for the logged-in
// user, "Reset…" for another): the platform's change-password sheet over the
// section's window, for the own account at once, for another user after
// administrator authentication. A reported reset brings the older disk
// encryption's password along. The user section stores this closure in
// AccountsController::showPasswordSheet while it is shown, and a deep link runs it.

#include <functional>
#include <memory>

#include "core/Account.h"
#include "ui/View.h"

namespace pane {

// `owner` bounds the follow-up after authentication, as for every view action.
std::function<void()> passwordAction(ui::CurrentWindowAction window, std::weak_ptr<const void> owner,
                                     std::shared_ptr<User> user);

} // namespace pane
