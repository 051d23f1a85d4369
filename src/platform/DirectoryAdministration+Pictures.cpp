// Pictures: the logged-in user's own, and the animated-avatar data beside the records.

#include <fmt/format.h>

#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"
#include "platform/sections/AvatarsSection.h"

namespace pane {

// Writes a user's animated avatar to its own section and lets the logged-in user set their own
// picture without an administrator. The avatar change is an optional within an optional: an empty
// outer one means leave it alone, an empty inner one means remove it. Since the avatar is not part
// of the user record, it is compared and recorded apart from the record's picture fields, within
// the same change.
void DirectoryAdministration::writeAvatar(DirectoryChange& change, const std::string& guid,
                                          const UserChanges& changes) const {
    if (!changes.avatar)
        return;
    const auto section = machine_->section<AvatarsSection>();
    std::optional<std::vector<std::uint8_t>> stored;
    if (section) {
        const auto found = section->avatars.find(guid);
        if (found != section->avatars.end())
            stored = found->second;
    }
    // Both sides are optionals, so this also covers removing an avatar that was never stored.
    if (stored == *changes.avatar)
        return;
    const auto& avatar = *changes.avatar;
    change.updateSection<AvatarsSection>([&](AvatarsSection& avatars) {
        if (avatar)
            avatars.avatars[guid] = *avatar;
        else
            avatars.avatars.erase(guid);
    });
}

std::optional<PlatformError> DirectoryAdministration::setOwnPicture(const std::string& userGUID,
                                                                    const UserChanges& picture) {
    if (!machine_)
        return PlatformError{directory_status::refused, "No machine is in use."};
    const auto user = machine_->userByGUID(userGUID);
    const std::string login = machine_->loginName();
    // An empty login name matches nobody, so without a logged-in user the call is denied.
    const bool own = user && user->name && !login.empty() && *user->name == login;
    const std::string target = describeUser(userGUID);
    // Uses commit without perform, as being the logged-in user replaces the administrator check.
    // The checks sit inside the step so that each denial is journaled, with an empty actor if the
    // user is not the one logged in.
    return commit(
        own ? login : std::string(), "setOwnPicture", target,
        [&](DirectoryChange& change) -> std::optional<PlatformError> {
            if (!own)
                return PlatformError{authorization_status::denied,
                                     "Only the logged-in user’s own picture may be set this way."};
            // Must follow the check of own, which is what guarantees that user holds a record.
            if (!user->canChangePicture)
                return PlatformError{authorization_status::denied, "The user may not change the picture."};
            if (!picture.changesOnlyPicture())
                return PlatformError{directory_status::refused, "Only the picture may be changed."};
            // An empty path is let through, as it clears the picture; only a real path has to
            // resolve within the root.
            if (picture.picture && !picture.picture->empty() && !machine_->resolve(*picture.picture))
                return PlatformError{
                    directory_status::outsideRoot,
                    fmt::format("The path {} leaves the machine’s root folder.", *picture.picture)};
            UserData after = *user;
            after.picture = picture.picture.value_or(after.picture);
            after.pictureData = picture.pictureData.value_or(after.pictureData);
            writeAvatar(change, userGUID, picture);
            // With only an avatar given, after still equals the record, and just the section
            // changes.
            if (after != *user)
                change.updateUser(after);
            return std::nullopt;
        });
}

} // namespace pane
