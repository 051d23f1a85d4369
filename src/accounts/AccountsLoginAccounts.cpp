/*
 * Forwards the login side's account queries and additions to the shared accounts controller,
 * looking it up on each call instead of storing it.
 */
#include "accounts/AccountsLoginAccounts.h"

#include "accounts/AccountsController.h"

namespace pane {

namespace {
// The first call to shared() creates the controller.
class AccountsOfController final : public LoginAccounts {
public:
    std::shared_ptr<User> guest() override { return AccountsController::shared().guest.peek(); }
    std::string displayName(const Account& account) override {
        return AccountsController::shared().displayName(account);
    }
    std::vector<std::shared_ptr<User>> autoLoginUsers() override {
        // Returned by value, so a later append does not change a list the caller already holds.
        return AccountsController::shared().autoLoginUsers.peek();
    }
    void appendAutoLoginUser(const std::shared_ptr<User>& user) override {
        AccountsController::shared().appendAutoLoginUser(user);
    }
};
} // namespace

std::shared_ptr<LoginAccounts> makeLoginAccounts() {
    return std::make_shared<AccountsOfController>();
}

} // namespace pane
