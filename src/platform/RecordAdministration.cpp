/*
 * Turns operations on user and group records into calls on the directory's write service, which is
 * given GUIDs. Writes on two records share one template that reads both GUIDs, fetches the
 * authorization and runs the operation its caller passes as a lambda; setAdministrator takes the
 * same steps for a single GUID. What the service answers is returned unchanged. The membership
 * checks read the records alone and do not go through that service.
 */
#include "platform/RecordAdministration.h"

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/sections/ProcessesSection.h"

namespace pane::record_administration {

namespace {
PlatformError noGUID() {
    return {directory_status::notFound, "The record has no GUID."};
}

// Runs a write of the directory's service on two records' GUIDs.
template <typename Write>
std::optional<PlatformError> write(const DirectoryRecord& group, const DirectoryRecord& member,
                                   Write&& call) {
    // Both GUIDs are checked first, so a record without one ends the write before the
    // authorization is fetched or the service is called. The error does not tell which of the two
    // lacked it.
    const auto groupGUID = group.generatedUID();
    const auto memberGUID = member.generatedUID();
    if (!groupGUID || !memberGUID)
        return noGUID();
    DirectoryAdministration directory(AccountAdministration::machine());
    // The pointer from heldAuthorization() is a temporary that lives until this whole statement
    // ends, so the reference stays valid during the call. An operation that kept the reference
    // after returning could be left with a dangling one.
    return call(directory, *heldAuthorization(), *groupGUID, *memberGUID);
}
} // namespace

std::shared_ptr<const Authorization> heldAuthorization() {
    if (auto held = AuthenticationConfiguration::shared().heldAuthorization())
        return held;
    // Callers dereference the result without a check, so this function must not return null.
    return std::make_shared<const Authorization>(std::vector<std::string>{},
                                                 std::map<std::string, std::vector<Secret>>{});
}

std::optional<PlatformError> setAdministrator(const UserRecord& user, bool administrator) {
    const auto guid = user.generatedUID();
    if (!guid)
        return noGUID();
    return DirectoryAdministration(AccountAdministration::machine())
        .setAdministrator(*heldAuthorization(), *guid, administrator);
}

// Compares exact short names, while addMember and removeMember pass GUIDs. A group without a
// member list counts as empty, and a user without a name is a member of nothing.
bool hasMember(const GroupRecord& group, const UserRecord& member) {
    const auto name = member.name();
    const auto members = group.arrayOfMemberNames().value_or(std::vector<std::string>{});
    return name && std::find(members.begin(), members.end(), *name) != members.end();
}

std::optional<PlatformError> addMember(const GroupRecord& group, const UserRecord& member) {
    return write(group, member,
                 [](DirectoryAdministration& directory, const Authorization& authorization,
                    const std::string& groupGUID, const std::string& memberGUID) {
                     return directory.addUserToGroup(authorization, groupGUID, memberGUID);
                 });
}

std::optional<PlatformError> removeMember(const GroupRecord& group, const UserRecord& member) {
    return write(group, member,
                 [](DirectoryAdministration& directory, const Authorization& authorization,
                    const std::string& groupGUID, const std::string& memberGUID) {
                     return directory.removeUserFromGroup(authorization, groupGUID, memberGUID);
                 });
}

bool hasNestedGroup(const GroupRecord& group, const GroupRecord& member) {
    const auto guid = member.generatedUID();
    const auto nested = group.arrayOfNestedGUIDs().value_or(std::vector<std::string>{});
    // The GUID is tested before it is dereferenced. The strings must match exactly, so a
    // difference in letter case makes two GUIDs unequal.
    return guid && std::find(nested.begin(), nested.end(), *guid) != nested.end();
}

std::optional<PlatformError> addNestedGroup(const GroupRecord& group, const GroupRecord& member) {
    return write(group, member,
                 [](DirectoryAdministration& directory, const Authorization& authorization,
                    const std::string& groupGUID, const std::string& memberGUID) {
                     return directory.addGroupToGroup(authorization, groupGUID, memberGUID);
                 });
}

std::optional<PlatformError> removeNestedGroup(const GroupRecord& group, const GroupRecord& member) {
    return write(group, member,
                 [](DirectoryAdministration& directory, const Authorization& authorization,
                    const std::string& groupGUID, const std::string& memberGUID) {
                     return directory.removeGroupFromGroup(authorization, groupGUID, memberGUID);
                 });
}

std::optional<nlohmann::json> processOwners() {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<ProcessesSection>() : std::nullopt;
    if (!section)
        return std::nullopt;
    // Parentheses matter here: with braces the JSON library may wrap the value in a one-element
    // array.
    return nlohmann::json(section->owners);
}

} // namespace pane::record_administration
