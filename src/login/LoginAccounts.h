#pragma once
// What the login controller reads and extends of the account lists: the guest,
// the lists' display names and the automatic-login candidates. The accounts
// controller, which sits above the login controller, hands one over when its
// first load ends.

#include <memory>
#include <string>
#include <vector>

#include "core/Account.h"

namespace pane {

class LoginAccounts {
public:
    virtual ~LoginAccounts() = default;
    virtual std::shared_ptr<User> guest() = 0;
    virtual std::string displayName(const Account& account) = 0;
    // The users offered for automatic login, in the picker's order.
    virtual std::vector<std::shared_ptr<User>> autoLoginUsers() = 0;
    virtual void appendAutoLoginUser(const std::shared_ptr<User>& user) = 0;
};

} // namespace pane
