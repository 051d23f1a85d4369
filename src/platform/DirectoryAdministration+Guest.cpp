// The guest account, its login switch and the family settings of users, which
// the machine keeps in its guest section.

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"
#include "platform/SystemServices.h"
#include "platform/sections/GuestSection.h"

namespace pane {

namespace {
// Creates the guest record, switches its login and stores family settings per user; each write is
// a step handed to perform, which checks the administrator, saves and journals. The guest is found
// by its flag, not by name or ID, and the first flagged user wins. Family settings sit in the
// machine's guest section under the user's GUID, not in the user record. A step that finds the
// wanted state already in place records no change and still reports success.
std::optional<UserData> guestOf(const Machine& machine) {
    for (const auto& user : machine.users())
        if (user.guest)
            return user;
    return std::nullopt;
}

PlatformError noGuest() {
    return {directory_status::notFound, "The machine has no guest account."};
}
} // namespace

// Calling it again succeeds: the step captures guest by reference and swaps in the stored record,
// so the caller gets the account as it stands and not the fresh template.
Result<UserData> DirectoryAdministration::createGuestAccount(const Authorization& authorization) {
    UserData guest = guest_configuration::newGuestAccount();
    auto error =
        perform(authorization, "createGuestAccount", guest.name.value_or(""),
                [&](DirectoryChange& change) -> std::optional<PlatformError> {
                    if (const auto existing = guestOf(*machine_)) {
                        guest = *existing;
                        return std::nullopt;
                    }
                    // Reached only when no user is flagged as guest, so a hit here is another
                    // account holding the guest's ID.
                    if (machine_->userByID(guest.uid))
                        return PlatformError{directory_status::idTaken,
                                             fmt::format("The user ID {} is already in use.", guest.uid)};
                    // Users and groups share one set of names here, so a group of that name blocks
                    // the guest as well.
                    if (machine_->userByName(*guest.name) || machine_->groupByName(*guest.name))
                        return PlatformError{directory_status::nameTaken,
                                             fmt::format("The name “{}” is already used by "
                                                         "another user or group.",
                                                         *guest.name)};
                    change.addUser(guest);
                    return std::nullopt;
                });
    if (error)
        return *error;
    return guest;
}

std::optional<PlatformError> DirectoryAdministration::setGuestLoginEnabled(const Authorization& authorization,
                                                                           bool enabled) {
    // The null check is needed because this runs before perform has refused a missing machine. The
    // record read here only labels the journal entry; the step looks the guest up again under the
    // write lock.
    const auto guest = machine_ ? guestOf(*machine_) : std::nullopt;
    const auto target =
        (guest ? describeUser(guest->guid) : std::string("(no guest)")) + (enabled ? ": on" : ": off");
    return perform(authorization, "setGuestLoginEnabled", target,
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       auto current = guestOf(*machine_);
                       if (!current)
                           return noGuest();
                       // The record stores the opposite of the argument: enabled = true wants
                       // disabled = false, so a guest with disabled = false is already on and
                       // nothing is written.
                       if (current->disabled == !enabled)
                           return std::nullopt;
                       current->disabled = !enabled;
                       change.updateUser(*current);
                       return std::nullopt;
                   });
}

std::optional<PlatformError>
DirectoryAdministration::setFamilySettings(const Authorization& authorization, const std::string& userGUID,
                                           const std::optional<nlohmann::json>& settings) {
    // Anything but a JSON object clears the entry: no value, a JSON null or an array all count as
    // having no limits.
    const bool limits = settings && settings->is_object();
    const auto target = describeUser(userGUID) + (limits ? ": set" : ": cleared");
    return perform(authorization, "setFamilySettings", target,
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       if (!machine_->userByGUID(userGUID))
                           return PlatformError{directory_status::notFound,
                                                fmt::format("No user has the GUID {}.", userGUID)};
                       // A machine without a guest section is read as one with no entries, so
                       // clearing there is a no-op.
                       const auto section = machine_->section<GuestSection>().value_or(GuestSection{});
                       const auto found = section.familySettings.find(userGUID);
                       // Setting is a no-op only if an equal object is stored; clearing is a no-op
                       // only if the user has no entry.
                       const bool unchanged =
                           limits ? found != section.familySettings.end() && found->second == *settings
                                  : found == section.familySettings.end();
                       if (unchanged)
                           return std::nullopt;
                       change.updateSection<GuestSection>([&](GuestSection& guest) {
                           if (limits)
                               guest.familySettings[userGUID] = *settings;
                           else
                               guest.familySettings.erase(userGUID);
                       });
                       return std::nullopt;
                   });
}

} // namespace pane
