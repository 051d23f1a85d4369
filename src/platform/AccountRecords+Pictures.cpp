// A user record's picture: its flags, its animated-avatar data and its setters.

#include <fmt/format.h>

#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/DirectoryAdministration.h"
#include "platform/RecordCalls.h"
#include "platform/RecordWrites.h"
#include "platform/sections/AvatarsSection.h"

namespace pane {

bool UserRecord::userCanChangePicture() const {
    // current() copies the whole snapshot, because the read() template is defined in another
    // source file and cannot be instantiated here.
    return current().data.canChangePicture;
}

bool UserRecord::isNewUser() const {
    return current().data.newUser;
}

// Avatars live in the machine's AvatarsSection, keyed by GUID, so the overlay that read() lays
// over the user data does not reach them and a held write has to be looked at first here. Without
// a machine, a section or an entry for the GUID the answer is none; no last-seen avatar is kept.
std::optional<std::vector<std::uint8_t>> UserRecord::avatar() const {
    if (const auto writes = pendingWrites(); writes && writes->avatar)
        return *writes->avatar;
    const auto machine = this->machine();
    const auto section = machine ? machine->section<AvatarsSection>() : std::nullopt;
    if (!section)
        return std::nullopt;
    const auto found = section->avatars.find(guid());
    if (found == section->avatars.end())
        return std::nullopt;
    return found->second;
}

std::optional<PlatformError> UserRecord::writePictureNow(const UserChanges& changes) const {
    const auto machine = this->machine();
    if (!machine)
        return PlatformError{directory_status::refused, "The record's machine is gone."};
    DirectoryAdministration directory(machine);
    const auto shortName = name();
    // The logged-in user's change goes to setOwnPicture before any authorization is asked for.
    // Another user, or an entry without a short name, needs writeAuthorization; if that gives
    // none, the call ends as denied and nothing reaches the directory.
    if (shortName && *shortName == machine->loginName())
        return directory.setOwnPicture(guid(), changes);
    const auto authorization = AccountAdministration::writeAuthorization();
    if (!authorization)
        return PlatformError{authorization_status::denied, "No administrator authorization was given."};
    return directory.updateUser(*authorization, guid(), changes);
}

std::optional<PlatformError> UserRecord::setPictureImmideately(const std::vector<std::uint8_t>& data) const {
    // Noted before the write, so a refused call is noted too, and by size only, not with the
    // picture's bytes.
    record_calls::note(fmt::format("setPictureImmideately({} bytes)", data.size()));
    UserChanges changes;
    changes.pictureData = data;
    return writePictureNow(changes);
}

std::optional<PlatformError>
UserRecord::setAvatarImmediately(const std::optional<std::vector<std::uint8_t>>& data) const {
    // A missing value has no size to read, so it is noted as nil.
    record_calls::note(data ? fmt::format("setAvatarImmediately({} bytes)", data->size())
                            : std::string("setAvatarImmediately(nil)"));
    UserChanges changes;
    changes.avatar = data;
    return writePictureNow(changes);
}

std::optional<PlatformError> UserRecord::setPicturePathImmideately(const std::string& path) const {
    record_calls::note(fmt::format("setPicturePathImmideately({})", path));
    UserChanges changes;
    changes.picture = path;
    return writePictureNow(changes);
}

std::optional<PlatformError> UserRecord::setPicture(const std::vector<std::uint8_t>& data) const {
    record_calls::note(fmt::format("setPicture({} bytes)", data.size()));
    // The lambda refers to the caller's buffer and copies it into the held writes, so write has to
    // run it before returning.
    return write([&data](UserRecordWrites& w) { w.pictureData = data; });
}

std::optional<PlatformError>
UserRecord::setAvatar(const std::optional<std::vector<std::uint8_t>>& data) const {
    record_calls::note(data ? fmt::format("setAvatar({} bytes)", data->size())
                            : std::string("setAvatar(nil)"));
    return write([&data](UserRecordWrites& w) { w.avatar = data; });
}

std::optional<PlatformError> UserRecord::setPicturePath(const std::string& path) const {
    record_calls::note(fmt::format("setPicturePath({})", path));
    return write([&path](UserRecordWrites& w) { w.picturePath = path; });
}

} // namespace pane
