#pragma once
// The directory's write service: every change of a user or group record goes
// through here. Each operation checks that the authorization names an
// administrator of the machine (name and password against its hashes and its
// admin group), applies the change, saves the machine when it has a file, and
// only then answers. When a step or the save fails, the machine is put back as
// it was (records, and folders the operation made) and the error is returned.
// Nothing is thrown. Each operation, refused or not, is appended to the
// machine's journal. Safe from any thread: writes are made one at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "foundation/Secret.h"
#include "platform/Authorization.h"
#include "platform/Machine.h"
#include "platform/PlatformError.h"
#include "platform/Result.h"

namespace pane {

namespace directory_status {
inline constexpr int invalidName = 5101;    // the name rules refuse the name
inline constexpr int nameTaken = 5102;      // another user or group has the name
inline constexpr int idTaken = 5103;        // another record has the user or group ID
inline constexpr int notFound = 5104;       // no record has the GUID
inline constexpr int outsideRoot = 5105;    // a path leaves the machine's root folder
inline constexpr int folderFailed = 5106;   // a home folder could not be made
inline constexpr int passwordFailed = 5107; // the password could not be hashed
inline constexpr int saveFailed = 5108;     // the machine file could not be written
inline constexpr int refused = 5109;        // the change would break the directory
} // namespace directory_status

struct NewUser {
    std::string name; // the short name
    std::string fullName;
    Secret password;
    bool administrator = false;
    std::optional<std::int64_t> uid; // the next free user ID when none
    std::optional<std::string> home; // "/Users/<name>" when none
    std::string shell = "/bin/zsh";
    bool hidden = false;
};

// The fields of a user record to change; the others stay.
struct UserChanges {
    std::optional<std::string> name;
    std::optional<std::string> fullName;
    std::optional<std::int64_t> uid;
    std::optional<std::int64_t> gid;
    std::optional<std::string> home;
    std::optional<std::string> shell;
    std::optional<std::string> picture;
    std::optional<std::vector<std::uint8_t>> pictureData;
    std::optional<bool> hidden;
    std::optional<bool> disabled;
    // Advanced attributes: the record names after the short name, and the
    // linked online-account names.
    std::optional<std::vector<RecordNameValue>> aliases;
    std::optional<std::vector<std::string>> linkedOnlineNames;
    // Pictures: the animated-avatar data (set to none: removed), kept beside the record.
    std::optional<std::optional<std::vector<std::uint8_t>>> avatar;

    bool changesOnlyPicture() const {
        return !name && !fullName && !uid && !gid && !home && !shell && !hidden && !disabled && !aliases &&
               !linkedOnlineNames;
    }
};

struct NewGroup {
    std::string name;
    std::string realName;
    std::optional<std::int64_t> gid; // the next free group ID when none
};

struct GroupChanges {
    std::optional<std::string> name;
    std::optional<std::string> realName;
    std::optional<std::int64_t> gid;
    // A new GUID; memberships nesting the group follow it. Refused unless it
    // parses as a UUID.
    std::optional<std::string> guid;
};

class DirectoryChange;

// What a person is shown for a change that could not be saved.
std::string unsavedChangeSentence(const PlatformError& error);

class DirectoryAdministration {
public:
    static constexpr std::int64_t firstGroupID = 501;

    explicit DirectoryAdministration(std::shared_ptr<Machine> machine);

    // An authorization for an administrator's name and password, when the
    // machine accepts them (denied otherwise). Reads only; not journalled.
    Result<std::shared_ptr<Authorization>> authorize(const std::string& name, const Secret& password) const;
    // The administrator an authorization names, when the machine accepts it.
    Result<std::string> administrator(const Authorization& authorization) const;

    std::int64_t nextFreeUserID() const;
    std::int64_t nextFreeGroupID() const;

    // Users. A new user gets a fresh GUID, a crypt(3) hash of the password,
    // its home folder, and a place in the admin group when asked.
    Result<UserData> createUser(const Authorization& authorization, const NewUser& user);
    // A new short name is carried into the groups the user belongs to.
    std::optional<PlatformError> updateUser(const Authorization& authorization, const std::string& guid,
                                            const UserChanges& changes);
    // Removes the record and its memberships; the home folder stays.
    std::optional<PlatformError> deleteUser(const Authorization& authorization, const std::string& guid);
    // Makes the user's home folder inside the machine's root when it is missing.
    std::optional<PlatformError> createHomeFolder(const Authorization& authorization,
                                                  const std::string& guid);

    // Groups.
    Result<GroupData> createGroup(const Authorization& authorization, const NewGroup& group);
    std::optional<PlatformError> updateGroup(const Authorization& authorization, const std::string& guid,
                                             const GroupChanges& changes);
    // Removes the record and its nesting in other groups. The admin group stays.
    std::optional<PlatformError> deleteGroup(const Authorization& authorization, const std::string& guid);

    // Memberships; adding a member twice or removing a non-member changes nothing.
    std::optional<PlatformError> addUserToGroup(const Authorization& authorization,
                                                const std::string& groupGUID, const std::string& userGUID);
    std::optional<PlatformError> removeUserFromGroup(const Authorization& authorization,
                                                     const std::string& groupGUID,
                                                     const std::string& userGUID);
    // A group nested in another; a group never ends up inside itself.
    std::optional<PlatformError> addGroupToGroup(const Authorization& authorization,
                                                 const std::string& groupGUID, const std::string& memberGUID);
    std::optional<PlatformError> removeGroupFromGroup(const Authorization& authorization,
                                                      const std::string& groupGUID,
                                                      const std::string& memberGUID);
    // Members known by GUID alone (network users, whom the local node does not
    // hold); adding one twice or removing a non-member changes nothing.
    std::optional<PlatformError> addMemberGUID(const Authorization& authorization,
                                               const std::string& groupGUID, const std::string& memberGUID);
    std::optional<PlatformError> removeMemberGUID(const Authorization& authorization,
                                                  const std::string& groupGUID,
                                                  const std::string& memberGUID);
    // Membership of the admin group.
    std::optional<PlatformError> setAdministrator(const Authorization& authorization,
                                                  const std::string& userGUID, bool administrator);

    // Passwords, stored as crypt(3) hashes only.
    std::optional<PlatformError> setPassword(const Authorization& authorization, const std::string& userGUID,
                                             const Secret& password);
    // A user's own change: the old password stands in for an administrator.
    std::optional<PlatformError> changePassword(const std::string& userGUID, const Secret& oldPassword,
                                                const Secret& newPassword);

    // The logged-in user's own picture (DirectoryAdministration+Pictures.cpp):
    // admitted without an administrator, only for that user, only while the
    // record lets the user change it, and only for the picture fields.
    std::optional<PlatformError> setOwnPicture(const std::string& userGUID, const UserChanges& picture);

    // Saves changes made beside the write service (sections, the guest account)
    // when the machine differs from its file; between two writes, so that a save
    // never holds a write half done. True when it wrote. Not journalled.
    Result<bool> saveChanges();

    // The guest. Makes the guest account (login off) when the machine has none;
    // one it has is kept and answered.
    Result<UserData> createGuestAccount(const Authorization& authorization);
    // Guest login is the guest record's enabled state; no guest account is an error.
    std::optional<PlatformError> setGuestLoginEnabled(const Authorization& authorization, bool enabled);
    // A user's family settings, kept in the machine's guest section; none, or
    // anything but an object, clears them.
    std::optional<PlatformError> setFamilySettings(const Authorization& authorization,
                                                   const std::string& userGUID,
                                                   const std::optional<nlohmann::json>& settings);

    // Beside the records (DirectoryAdministration+DiskEncryption.cpp and
    // +Identities.cpp). The older disk encryption's unlock password of a user:
    // checks the administrator's GUID and password and the user's GUID, and
    // keeps no password.
    std::optional<PlatformError> resetDiskEncryptionPassword(const Authorization& authorization,
                                                             const std::string& adminGUID,
                                                             const Secret& adminPassword,
                                                             const std::string& userGUID,
                                                             const Secret& newPassword);
    // Whether the online accounts linked to a user's identity may reset its password.
    std::optional<PlatformError> setIdentityPasswordReset(const Authorization& authorization,
                                                          const std::string& userGUID, bool allowed);

private:
    using Step = std::function<std::optional<PlatformError>(DirectoryChange&)>;
    // Checks the authorization, then runs the step, saves and journals.
    std::optional<PlatformError> perform(const Authorization& authorization, const std::string& operation,
                                         const std::string& target, const Step& step);
    // Runs the step for an actor already accepted, saves, journals.
    std::optional<PlatformError> commit(const std::string& who, const std::string& operation,
                                        const std::string& target, const Step& step);
    std::optional<PlatformError> save() const;
    std::optional<PlatformError> checkNewName(const std::string& name, const std::string& ownGUID) const;
    std::optional<PlatformError> membership(const Authorization& authorization, const std::string& operation,
                                            const std::string& groupGUID, const std::string& memberGUID,
                                            bool isGroup, bool add);
    std::optional<PlatformError> makeHomeFolder(DirectoryChange& change, const UserData& user) const;
    std::string describeUser(const std::string& guid) const;
    // Stores the animated-avatar data of `changes`, when it sets one that differs.
    void writeAvatar(DirectoryChange& change, const std::string& guid, const UserChanges& changes) const;
    std::string describeGroup(const std::string& guid) const;

    std::shared_ptr<Machine> machine_;
};

} // namespace pane
