#pragma once
// The account lists as the login controller reads and extends them.

#include <memory>

#include "login/LoginAccounts.h"

namespace pane {

std::shared_ptr<LoginAccounts> makeLoginAccounts();

} // namespace pane
