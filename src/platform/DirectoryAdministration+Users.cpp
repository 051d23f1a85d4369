// Creating, changing and deleting users, and their home folders.

#include <algorithm>

#include <fmt/format.h>

#include "foundation/UUID.h"
#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"

namespace pane {

namespace {
// Runs the user writes as steps inside perform: each step looks up the current record, checks the
// request, edits a copy and hands it to the change, which commit saves or undoes as a whole.
// Groups list their members by short name, so creating an administrator, renaming and deleting
// also touch group records in the same change. Home folders are made through the change as well,
// after their path has resolved within the machine's root.
constexpr const char* usersFolder = "/Users/";

// Turns an exception from hashing into an error value, so that createUser can report
// passwordFailed and not the general refusal commit gives for exceptions.
Result<std::string> hashed(const Secret& password) {
    try {
        return Machine::hashPassword(password.reveal());
    } catch (const std::exception&) {
        return PlatformError{directory_status::passwordFailed, "The password could not be hashed."};
    }
}

// The names of the fields a change sets, for the journal (never their values).
std::string changedFields(const UserChanges& changes) {
    std::vector<std::string> fields;
    auto note = [&](bool set, const char* field) {
        if (set)
            fields.emplace_back(field);
    };
    note(changes.name.has_value(), "name");
    note(changes.fullName.has_value(), "fullName");
    note(changes.uid.has_value(), "uid");
    note(changes.gid.has_value(), "gid");
    note(changes.home.has_value(), "home");
    note(changes.shell.has_value(), "shell");
    note(changes.picture.has_value(), "picture");
    note(changes.pictureData.has_value(), "pictureData");
    note(changes.hidden.has_value(), "hidden");
    note(changes.disabled.has_value(), "disabled");
    note(changes.aliases.has_value(), "aliases");
    note(changes.linkedOnlineNames.has_value(), "linkedOnlineNames");
    note(changes.avatar.has_value(), "avatar");
    // A change of name and uid gives “name, uid”; a change that sets nothing gives an empty
    // string.
    return fmt::format("{}", fmt::join(fields, ", "));
}

PlatformError userNotFound(const std::string& guid) {
    return {directory_status::notFound, fmt::format("No user has the GUID {}.", guid)};
}

PlatformError outside(const std::string& path) {
    return {directory_status::outsideRoot,
            fmt::format("The path {} leaves the machine’s root folder.", path)};
}
} // namespace

// Needs a machine, which perform has checked by the time a step runs. A path that does not resolve
// is reported as outside the root, and a failure to make the folder keeps its own status and
// message.
std::optional<PlatformError> DirectoryAdministration::makeHomeFolder(DirectoryChange& change,
                                                                     const UserData& user) const {
    const auto folder = machine_->resolve(user.home);
    if (!folder)
        return outside(user.home);
    try {
        change.makeFolder(*folder);
    } catch (const std::exception& failure) {
        return PlatformError{directory_status::folderFailed, failure.what()};
    }
    return std::nullopt;
}

Result<UserData> DirectoryAdministration::createUser(const Authorization& authorization,
                                                     const NewUser& request) {
    // Filled in by the step through the reference capture, so the caller gets the generated GUID,
    // ID and home along with the rest.
    UserData user;
    auto error =
        perform(authorization, "createUser", request.name,
                [&](DirectoryChange& change) -> std::optional<PlatformError> {
                    // The empty GUID says that no existing record owns this name.
                    if (auto problem = checkNewName(request.name, {}))
                        return problem;
                    user.guid = UUID::random().string();
                    user.name = request.name;
                    user.fullName = request.fullName;
                    // A requested ID is taken as it is and checked below; otherwise the machine
                    // picks one.
                    user.uid = request.uid.value_or(machine_->nextFreeUserID());
                    // A request for “anna” without a home gets “/Users/anna”.
                    user.home = request.home.value_or(usersFolder + request.name);
                    user.shell = request.shell;
                    user.hidden = request.hidden;
                    if (machine_->userByID(user.uid))
                        return PlatformError{directory_status::idTaken,
                                             fmt::format("The user ID {} is already in use.", user.uid)};
                    // Looked up before the hash and the folder, so a missing group stops the
                    // request before anything has been made. It matters only if an administrator
                    // was asked for.
                    auto admins = machine_->groupByName(Machine::adminGroupName);
                    if (request.administrator && !admins)
                        return PlatformError{directory_status::notFound, "The machine has no admin group."};
                    auto hash = hashed(request.password);
                    if (!hash)
                        return hash.error();
                    user.passwordHash = std::move(*hash);
                    // The folder comes before the record, so a bad path or a failed folder ends
                    // the step without a user having been added.
                    if (auto problem = makeHomeFolder(change, user))
                        return problem;
                    change.addUser(user);
                    if (request.administrator) {
                        // admins is a copy of the group, so the new member counts only after
                        // updateGroup.
                        admins->members.push_back(request.name);
                        change.updateGroup(*admins);
                    }
                    return std::nullopt;
                });
    if (error)
        return *error;
    return user;
}

std::optional<PlatformError> DirectoryAdministration::updateUser(const Authorization& authorization,
                                                                 const std::string& guid,
                                                                 const UserChanges& changes) {
    // Gives the journal a target such as “anna (501): name, uid”, with the name and ID from before
    // the change.
    const auto target = describeUser(guid) + ": " + changedFields(changes);
    return perform(
        authorization, "updateUser", target, [&](DirectoryChange& change) -> std::optional<PlatformError> {
            const auto before = machine_->userByGUID(guid);
            if (!before)
                return userNotFound(guid);
            // Changes gather in this copy while before stays untouched, for the comparison and the
            // old name further down.
            UserData after = *before;
            // Sending the current name again is no rename, so it skips both the name check and the
            // pass over the groups.
            const bool renamed = changes.name && changes.name != before->name;
            if (renamed) {
                // Passes the user's own GUID, where createUser passes an empty one, to tell the
                // check whose name this is.
                if (auto problem = checkNewName(*changes.name, guid))
                    return problem;
                after.name = changes.name;
            }
            // An unchanged ID must skip the lookup, which would find this very user and report the
            // ID as taken.
            if (changes.uid && *changes.uid != before->uid) {
                if (machine_->userByID(*changes.uid))
                    return PlatformError{directory_status::idTaken,
                                         fmt::format("The user ID {} is already in use.", *changes.uid)};
                after.uid = *changes.uid;
            }
            // An empty home is accepted and clears the field; only a path with content has to
            // resolve. The picture below follows the same rule.
            if (changes.home && !changes.home->empty() && !machine_->resolve(*changes.home))
                return outside(*changes.home);
            if (changes.picture && !changes.picture->empty() && !machine_->resolve(*changes.picture))
                return outside(*changes.picture);
            // From here on, a field the request leaves out keeps its value. An empty string that
            // is present does replace the old one.
            after.fullName = changes.fullName.value_or(after.fullName);
            after.gid = changes.gid.value_or(after.gid);
            after.home = changes.home.value_or(after.home);
            after.shell = changes.shell.value_or(after.shell);
            after.picture = changes.picture.value_or(after.picture);
            after.pictureData = changes.pictureData.value_or(after.pictureData);
            after.hidden = changes.hidden.value_or(after.hidden);
            after.disabled = changes.disabled.value_or(after.disabled);
            after.aliases = changes.aliases.value_or(after.aliases);
            after.linkedOnlineNames = changes.linkedOnlineNames.value_or(after.linkedOnlineNames);
            // Must come before the comparison below: the avatar is not in the record, so a request
            // with only an avatar leaves after equal to before and would return without being
            // written.
            writeAvatar(change, guid, changes);
            if (after == *before)
                return std::nullopt;
            change.updateUser(after);
            // Memberships are kept by short name: they follow the new one.
            if (renamed && before->name)
                for (auto group : machine_->groups()) {
                    // The loop variable is a copy of the group, so the edit takes effect through
                    // updateGroup.
                    auto& members = group.members;
                    // Groups without the old name are skipped, which keeps them out of the change.
                    if (std::find(members.begin(), members.end(), *before->name) == members.end())
                        continue;
                    std::replace(members.begin(), members.end(), *before->name, *after.name);
                    change.updateGroup(group);
                }
            return std::nullopt;
        });
}

std::optional<PlatformError> DirectoryAdministration::deleteUser(const Authorization& authorization,
                                                                 const std::string& guid) {
    return perform(authorization, "deleteUser", describeUser(guid),
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       const auto user = machine_->userByGUID(guid);
                       if (!user)
                           return userNotFound(guid);
                       // Memberships go by short name, so a record without a name has none to
                       // clear. Only groups that really lost a member are updated.
                       if (user->name)
                           for (auto group : machine_->groups())
                               if (std::erase(group.members, *user->name) > 0)
                                   change.updateGroup(group);
                       change.removeUser(guid);
                       return std::nullopt;
                   });
}

// For a user that already exists; the record itself is not edited, only the folder at its home
// path is made.
std::optional<PlatformError> DirectoryAdministration::createHomeFolder(const Authorization& authorization,
                                                                       const std::string& guid) {
    return perform(authorization, "createHomeFolder", describeUser(guid),
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       const auto user = machine_->userByGUID(guid);
                       if (!user)
                           return userNotFound(guid);
                       // Answers a record without a home with its own message before the path is
                       // resolved.
                       if (user->home.empty())
                           return PlatformError{directory_status::refused, "The user has no home folder."};
                       return makeHomeFolder(change, *user);
                   });
}

} // namespace pane
