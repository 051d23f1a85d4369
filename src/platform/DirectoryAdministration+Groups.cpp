// Creating, changing and deleting groups, and their members.

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "foundation/UUID.h"
#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"

namespace pane {

namespace {
// Used for the group being changed and for a group named as a member alike, so the GUID in the
// text tells which one is missing.
PlatformError groupNotFound(const std::string& guid) {
    return {directory_status::notFound, fmt::format("No group has the GUID {}.", guid)};
}

PlatformError adminGroupStays() {
    return {directory_status::refused, "The admin group cannot be renamed or deleted."};
}

// Whether `inner` is `outer` or nested in it at any depth.
bool contains(const Machine& machine, const std::string& outer, const std::string& inner) {
    // GUIDs already expanded. Without this set, groups that nest each other would keep the loop
    // running forever, and a group reached by two paths would be expanded twice.
    std::set<std::string> seen;
    std::vector<std::string> waiting{outer};
    while (!waiting.empty()) {
        // A copy, because pop_back destroys the element and the insertion below may move the
        // vector's storage.
        const std::string at = waiting.back();
        waiting.pop_back();
        if (at == inner)
            return true;
        if (!seen.insert(at).second)
            continue;
        // A nested GUID that no group has adds nothing to the walk; it can still match inner
        // above.
        if (const auto group = machine.groupByGUID(at))
            waiting.insert(waiting.end(), group->nestedGroups.begin(), group->nestedGroups.end());
    }
    return false;
}

// Adds or removes one entry; false when the list already was that way.
bool setEntry(std::vector<std::string>& list, const std::string& entry, bool present) {
    // With the list {ann, bob}, adding ann or removing carl returns false and leaves the list
    // alone, while adding carl gives {ann, bob, carl} and true. Callers use the result to skip an
    // update that would change nothing.
    const bool there = std::find(list.begin(), list.end(), entry) != list.end();
    if (there == present)
        return false;
    if (present)
        list.push_back(entry);
    else
        std::erase(list, entry);
    return true;
}

// A group's GUID is its identity: the entry is put back under the new one, and
// every group nesting it refers to the new one.
std::optional<PlatformError> changeGroupGUID(const Machine& machine, DirectoryChange& change, GroupData group,
                                             const std::string& guid) {
    // Both refusals come before the first call on the change, so a rejected GUID leaves the group
    // and the lists that nest it as they were.
    if (!UUID::parse(guid))
        return PlatformError{directory_status::refused, fmt::format("{} is not a UUID.", guid)};
    // Users and groups share one space of GUIDs here, so a user's GUID is refused too.
    if (machine.groupByGUID(guid) || machine.userByGUID(guid))
        return PlatformError{directory_status::idTaken, fmt::format("The GUID {} is already in use.", guid)};
    // Kept because the group's own GUID is overwritten below, and the loop still needs the old one
    // to find the references.
    const std::string before = group.guid;
    change.removeGroup(before);
    group.guid = guid;
    change.addGroup(group);
    // Taken by value, so each outer group is edited as a copy and handed to the change whole. If A
    // nests {G1, G3} and G1 becomes G2, A is updated to {G2, G3}; groups that do not nest G1 are
    // not written.
    for (auto outer : machine.groups()) {
        if (outer.guid == guid || std::find(outer.nestedGroups.begin(), outer.nestedGroups.end(), before) ==
                                      outer.nestedGroups.end())
            continue;
        std::replace(outer.nestedGroups.begin(), outer.nestedGroups.end(), before, guid);
        change.updateGroup(outer);
    }
    return std::nullopt;
}
} // namespace

Result<GroupData> DirectoryAdministration::createGroup(const Authorization& authorization,
                                                       const NewGroup& request) {
    // Filled in by the lambda through its reference capture, and returned only when perform
    // reports no error.
    GroupData group;
    auto error =
        perform(authorization, "createGroup", request.name,
                [&](DirectoryChange& change) -> std::optional<PlatformError> {
                    if (auto problem = checkNewName(request.name, {}))
                        return problem;
                    group.guid = UUID::random().string();
                    group.name = request.name;
                    group.realName = request.realName;
                    // The ID is checked below whether it was requested or picked. A request for
                    // 501 while a group has 501 gives idTaken; another number is not put in its
                    // place.
                    group.gid = request.gid.value_or(nextFreeGroupID());
                    if (machine_->groupByID(group.gid))
                        return PlatformError{directory_status::idTaken,
                                             fmt::format("The group ID {} is already in use.", group.gid)};
                    change.addGroup(group);
                    return std::nullopt;
                });
    if (error)
        return *error;
    return group;
}

std::optional<PlatformError> DirectoryAdministration::updateGroup(const Authorization& authorization,
                                                                  const std::string& guid,
                                                                  const GroupChanges& changes) {
    // The names of the requested fields go into the target text, even when a value equals the
    // present one. A request for a new name and gid lists "name, gid" after the group's
    // description.
    std::vector<std::string> fields;
    if (changes.name)
        fields.emplace_back("name");
    if (changes.realName)
        fields.emplace_back("realName");
    if (changes.gid)
        fields.emplace_back("gid");
    if (changes.guid)
        fields.emplace_back("guid");
    const auto target = fmt::format("{}: {}", describeGroup(guid), fmt::join(fields, ", "));
    return perform(
        authorization, "updateGroup", target, [&](DirectoryChange& change) -> std::optional<PlatformError> {
            const auto before = machine_->groupByGUID(guid);
            if (!before)
                return groupNotFound(guid);
            // All edits collect in this copy, and the change is touched only after every check on
            // the name and the ID has passed. A request with a good name and a taken ID therefore
            // changes neither.
            GroupData after = *before;
            // Only a name that really differs is checked, so a caller may send the present name
            // along with other fields, even for the admin group.
            if (changes.name && *changes.name != before->name) {
                if (before->name == Machine::adminGroupName)
                    return adminGroupStays();
                if (auto problem = checkNewName(*changes.name, guid))
                    return problem;
                after.name = *changes.name;
            }
            // Sending the group's own ID must not count as a clash with itself, so equal values
            // skip the lookup.
            if (changes.gid && *changes.gid != before->gid) {
                if (machine_->groupByID(*changes.gid))
                    return PlatformError{directory_status::idTaken,
                                         fmt::format("The group ID {} is already in use.", *changes.gid)};
                after.gid = *changes.gid;
            }
            after.realName = changes.realName.value_or(after.realName);
            // Handled last and instead of updateGroup: the copy already carries the new name, ID
            // and real name, so putting it back under the new GUID stores them all at once.
            if (changes.guid && *changes.guid != before->guid)
                return changeGroupGUID(*machine_, change, after, *changes.guid);
            // A request that matches the present values succeeds without recording an update.
            if (after != *before)
                change.updateGroup(after);
            return std::nullopt;
        });
}

std::optional<PlatformError> DirectoryAdministration::deleteGroup(const Authorization& authorization,
                                                                  const std::string& guid) {
    return perform(authorization, "deleteGroup", describeGroup(guid),
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       const auto group = machine_->groupByGUID(guid);
                       if (!group)
                           return groupNotFound(guid);
                       if (group->name == Machine::adminGroupName)
                           return adminGroupStays();
                       // Nested lists refer to groups by GUID, so the deleted one is taken out of
                       // each list that holds it; otherwise those groups would keep a reference to
                       // nothing. Only lists that really lost an entry are updated.
                       for (auto outer : machine_->groups())
                           if (std::erase(outer.nestedGroups, guid) > 0)
                               change.updateGroup(outer);
                       change.removeGroup(guid);
                       return std::nullopt;
                   });
}

std::optional<PlatformError> DirectoryAdministration::membership(const Authorization& authorization,
                                                                 const std::string& operation,
                                                                 const std::string& groupGUID,
                                                                 const std::string& memberGUID, bool isGroup,
                                                                 bool add) {
    // The shared path behind adding and removing both users and groups; the two flags choose the
    // kind of member and the direction. The member must exist even for a removal, so a GUID that
    // is gone gives notFound and not a silent success.
    const auto target = fmt::format(
        "{} in {}", isGroup ? describeGroup(memberGUID) : describeUser(memberGUID), describeGroup(groupGUID));
    return perform(authorization, operation, target,
                   [&](DirectoryChange& change) -> std::optional<PlatformError> {
                       auto group = machine_->groupByGUID(groupGUID);
                       if (!group)
                           return groupNotFound(groupGUID);
                       if (isGroup) {
                           if (!machine_->groupByGUID(memberGUID))
                               return groupNotFound(memberGUID);
                           // The walk starts at the new member and looks for the receiving group.
                           // If A already nests B, adding A to B finds B below A and is refused,
                           // and adding A to itself matches at the first step. A removal cannot
                           // create a loop, so it skips the walk.
                           if (add && contains(*machine_, memberGUID, groupGUID))
                               return PlatformError{directory_status::refused,
                                                    "A group cannot be nested inside itself."};
                           // Adding a member that is there, or removing one that is not, succeeds
                           // without an update.
                           if (setEntry(group->nestedGroups, memberGUID, add))
                               change.updateGroup(*group);
                           return std::nullopt;
                       }
                       const auto user = machine_->userByGUID(memberGUID);
                       if (!user)
                           return PlatformError{directory_status::notFound,
                                                fmt::format("No user has the GUID {}.", memberGUID)};
                       // Groups list their users by short name but nested groups by GUID, so a
                       // user without a name has nothing that could be stored.
                       if (!user->name)
                           return PlatformError{directory_status::refused,
                                                "A user without a short name cannot be a member."};
                       if (setEntry(group->members, *user->name, add))
                           change.updateGroup(*group);
                       return std::nullopt;
                   });
}

std::optional<PlatformError> DirectoryAdministration::addUserToGroup(const Authorization& authorization,
                                                                     const std::string& groupGUID,
                                                                     const std::string& userGUID) {
    return membership(authorization, "addUserToGroup", groupGUID, userGUID, false, true);
}

std::optional<PlatformError> DirectoryAdministration::removeUserFromGroup(const Authorization& authorization,
                                                                          const std::string& groupGUID,
                                                                          const std::string& userGUID) {
    return membership(authorization, "removeUserFromGroup", groupGUID, userGUID, false, false);
}

std::optional<PlatformError> DirectoryAdministration::addGroupToGroup(const Authorization& authorization,
                                                                      const std::string& groupGUID,
                                                                      const std::string& memberGUID) {
    // The receiving group comes first and the group to be nested second; swapping them would
    // reverse the nesting.
    return membership(authorization, "addGroupToGroup", groupGUID, memberGUID, true, true);
}

std::optional<PlatformError> DirectoryAdministration::removeGroupFromGroup(const Authorization& authorization,
                                                                           const std::string& groupGUID,
                                                                           const std::string& memberGUID) {
    return membership(authorization, "removeGroupFromGroup", groupGUID, memberGUID, true, false);
}

std::optional<PlatformError> DirectoryAdministration::setAdministrator(const Authorization& authorization,
                                                                       const std::string& userGUID,
                                                                       bool administrator) {
    // This lookup runs before perform is entered, so it has to allow for a missing machine itself.
    const auto admins = machine_ ? machine_->groupByName(Machine::adminGroupName) : std::nullopt;
    // Administrator rights are plain membership of the admin group, so the operation names are the
    // ones that addUserToGroup and removeUserFromGroup use. Repeating the present setting changes
    // nothing and succeeds.
    return membership(authorization, administrator ? "addUserToGroup" : "removeUserFromGroup",
                      admins ? admins->guid : std::string(), userGUID, false, administrator);
}

} // namespace pane
