#pragma once
// What the add-user sheet opens with: an administrator already known (both
// name and password, or neither: without both the sheet asks for one itself),
// and whether to warn that automatic login is on. The password stays a Secret:
// nothing shows or logs it.

#include <optional>
#include <string>

#include "foundation/Secret.h"

namespace pane {

struct AddUserOptions {
    std::optional<std::string> unlockUserName;
    std::optional<Secret> unlockPassword;
    bool warnAboutAutoLogin = false;
};

} // namespace pane
