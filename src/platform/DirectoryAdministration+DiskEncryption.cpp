// The older full-disk encryption's unlock passwords, which follow a user's
// password when the directory resets it.

#include <fmt/format.h>

#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"

namespace pane {

std::optional<PlatformError> DirectoryAdministration::resetDiskEncryptionPassword(
    const Authorization& authorization, const std::string& adminGUID, const Secret& adminPassword,
    const std::string& userGUID, const Secret& newPassword) {
    return perform(
        authorization, "resetDiskEncryptionPassword", describeUser(userGUID),
        [&](DirectoryChange&) -> std::optional<PlatformError> {
            const auto admin = machine_->userByGUID(adminGUID);
            if (!admin || !admin->name)
                return PlatformError{directory_status::notFound,
                                     fmt::format("No user has the GUID {}.", adminGUID)};
            if (!machine_->isAdministrator(*admin->name) ||
                !machine_->verifyPassword(*admin->name, adminPassword.reveal()))
                return PlatformError{authorization_status::denied,
                                     "The administrator name or password is incorrect."};
            if (!machine_->userByGUID(userGUID))
                return PlatformError{directory_status::notFound,
                                     fmt::format("No user has the GUID {}.", userGUID)};
            if (newPassword.reveal().empty())
                return PlatformError{directory_status::passwordFailed, "The new password is empty."};
            // The encrypted volume keeps its own key material; the
            // machine keeps no password of it.
            return std::nullopt;
        });
}

} // namespace pane
