#include <cmath>

#include "accounts/AccountsController.h"
#include "login/LoginController.h"
#include "platform/SystemServices.h"
#include "shared/Authentication.h"

namespace pane {

std::int64_t AccountsController::additionalSpaceNeededForNewUser() {
    const std::string target = disk_space::exists("/Users") ? "/Users" : "/";
    const std::int64_t free = std::max<std::int64_t>(0, disk_space::freeSpace(target));
    const std::int64_t templateSize = std::max<std::int64_t>(0, disk_space::homeTemplateSize());
    // The template plus a tenth of it as a margin, rounded up to a whole byte.
    const auto margin = static_cast<std::int64_t>(std::ceil(static_cast<double>(templateSize) / 10.0));
    const std::int64_t needed = templateSize + margin;
    return needed > free ? needed - free : 0;
}

AddUserOptions AccountsController::accountOptions() {
    AddUserOptions options;
    std::int64_t others = static_cast<std::int64_t>(users.get().size()) - 1;
    if (!sameAccount(guest.get(), me.get()))
        others -= 1;
    options.warnAboutAutoLogin = LoginController::shared().autoLoginUser.get() != nullptr && others == 0;
    // Both or neither: without both the sheet asks for an administrator itself.
    if (Authentication::unlockUserName && Authentication::unlockPassword) {
        options.unlockUserName = Authentication::unlockUserName;
        options.unlockPassword = Authentication::unlockPassword;
    }
    return options;
}

} // namespace pane
