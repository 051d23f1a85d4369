// Setting and changing passwords: only crypt(3) hashes reach the record.

#include <mutex>

#include <fmt/format.h>

#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"

namespace pane {

namespace {
// Replaces the user's hash with one of the new password.
std::optional<PlatformError> rehash(const Machine& machine, DirectoryChange& change, const std::string& guid,
                                    const Secret& password) {
    // Works on a copy of the record, so a hash that fails leaves nothing to take back.
    auto user = machine.userByGUID(guid);
    if (!user)
        return PlatformError{directory_status::notFound, fmt::format("No user has the GUID {}.", guid)};
    // Caught here so that the caller sees passwordFailed; an exception that reached commit would
    // come back as a plain refusal.
    try {
        user->passwordHash = Machine::hashPassword(password.reveal());
    } catch (const std::exception&) {
        return PlatformError{directory_status::passwordFailed, "The password could not be hashed."};
    }
    change.updateUser(*user);
    return std::nullopt;
}
} // namespace

// The administrator's authorization stands in for the old password, which is not asked for.
std::optional<PlatformError> DirectoryAdministration::setPassword(const Authorization& authorization,
                                                                  const std::string& userGUID,
                                                                  const Secret& password) {
    return perform(authorization, "setPassword", describeUser(userGUID),
                   [&](DirectoryChange& change) { return rehash(*machine_, change, userGUID, password); });
}

// Goes straight to commit and not through perform, since the user's old password takes the place
// of an administrator's authorization. The journal then names the user as the one who acted.
std::optional<PlatformError> DirectoryAdministration::changePassword(const std::string& userGUID,
                                                                     const Secret& oldPassword,
                                                                     const Secret& newPassword) {
    // perform would make this check, but this path bypasses it.
    if (!machine_)
        return PlatformError{directory_status::refused, "No machine is in use."};
    const auto user = machine_->userByGUID(userGUID);
    const std::string who = user && user->name ? *user->name : std::string();
    // Passwords are verified by short name, so an unknown GUID or a record without a name counts
    // as not accepted.
    const bool accepted = !who.empty() && machine_->verifyPassword(who, oldPassword.reveal());
    return commit(who, "changePassword", describeUser(userGUID), [&](DirectoryChange& change) {
        // Refused inside the step, not before it, so that commit journals the failed attempt too.
        // The explicit optional gives this return the same type as rehash, which the deduced
        // return type of the lambda needs.
        if (!accepted)
            return std::optional(
                PlatformError{authorization_status::denied, "The old password is incorrect."});
        return rehash(*machine_, change, userGUID, newPassword);
    });
}

} // namespace pane
