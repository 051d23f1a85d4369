/*
 * Builds the closure behind the password button and, through it, presents the change-password
 * sheet. The closure decides at each run, not when it is built, whether the user is the logged-in
 * one, and so whether to authenticate first; both ways end in presentSheet.
 */
#include "views/PasswordAction.h"

#include "accounts/AccountsController.h"
#include "platform-sheets/ChangePasswordSheet.h"
#include "ui/Window.h"
#include "views/AuthenticatedAction.h"

namespace pane {

namespace {
// While the logged-in user is unknown this is false, so the user is treated as someone else and
// the administrator prompt comes first.
bool isOwnAccount(const std::shared_ptr<User>& user) {
    const auto current = AccountsController::shared().me.peek();
    return current && sameAccount(current.get(), user.get());
}

void presentSheet(const ui::CurrentWindowAction& window, const std::shared_ptr<User>& user) {
    window([&](std::shared_ptr<ui::Window> shown) {
        if (!shown || !user->userRecord())
            return;
        // The sheet completes on the main queue.
        ChangePasswordSheet::present(shown, user->userRecord(), isOwnAccount(user),
                                     [user](std::optional<Secret> newPassword) {
                                         // An empty result means no new password was reported, so
                                         // the disk encryption's password is left alone.
                                         if (newPassword)
                                             AccountsController::shared().updateFDE(user, newPassword);
                                     });
    });
}
} // namespace

std::function<void()> passwordAction(ui::CurrentWindowAction window, std::weak_ptr<const void> owner,
                                     std::shared_ptr<User> user) {
    return [window = std::move(window), owner = std::move(owner), user = std::move(user)] {
        if (!user)
            return;
        // One's own password needs no administrator: the old one stands in.
        if (isOwnAccount(user)) {
            presentSheet(window, user);
            return;
        }
        authenticateThen(window, owner, [window, user] { presentSheet(window, user); });
    };
}

} // namespace pane
