// Group membership from the group's detail sheet: users and nested groups, each
// written through the directory's write service as the administrator the
// sheet's prompt authorized.

#include <algorithm>

#include "accounts/AccountsController.h"
#include "foundation/Log.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"

namespace pane {

namespace {
// Without a held authorization the write service refuses and journals it.
std::shared_ptr<const Authorization> heldAuthorization() {
    if (auto held = AuthenticationConfiguration::shared().heldAuthorization())
        return held;
    // Built from an empty list and an empty map, so the result is never null and setMembership can
    // dereference it without a check.
    return std::make_shared<const Authorization>(std::vector<std::string>{},
                                                 std::map<std::string, std::vector<Secret>>{});
}

// An absent list counts as not holding the entry, so for a group without that attribute an add
// goes ahead and a remove is skipped.
bool contains(const std::optional<std::vector<std::string>>& list, const std::string& entry) {
    return list && std::find(list->begin(), list->end(), entry) != list->end();
}

// What the group record says now, and the write that would change it.
struct MembershipWrite {
    bool isMember = false;
    // Both pointers share one signature, which lets setMembership make a single call for users and
    // nested groups alike: authorization, then group GUID, then member GUID.
    std::optional<PlatformError> (DirectoryAdministration::*add)(const Authorization&, const std::string&,
                                                                 const std::string&) = nullptr;
    std::optional<PlatformError> (DirectoryAdministration::*remove)(const Authorization&, const std::string&,
                                                                    const std::string&) = nullptr;
};

// Users are matched by record name and nested groups by GUID, each against its own list in the
// group record. An empty result means the kind is neither, or the name or GUID is missing, and the
// caller then writes nothing.
std::optional<MembershipWrite> membershipOf(const GroupRecord& group, const Account& member) {
    if (Account::isUserKind(member.kind())) {
        const auto name = member.record() ? member.record()->name() : std::nullopt;
        if (!name)
            return std::nullopt;
        return MembershipWrite{contains(group.arrayOfMemberNames(), *name),
                               &DirectoryAdministration::addUserToGroup,
                               &DirectoryAdministration::removeUserFromGroup};
    }
    if (member.kind() == Account::Kind::group) {
        const auto guid = member.record() ? member.record()->generatedUID() : std::nullopt;
        if (!guid)
            return std::nullopt;
        return MembershipWrite{contains(group.arrayOfNestedGUIDs(), *guid),
                               &DirectoryAdministration::addGroupToGroup,
                               &DirectoryAdministration::removeGroupFromGroup};
    }
    return std::nullopt;
}
} // namespace

void AccountsController::setMembership(const std::shared_ptr<Group>& group, const AccountRef& member,
                                       bool isMember) {
    const auto record = group ? group->groupRecord() : nullptr;
    if (!record || !member)
        return;
    const auto write = membershipOf(*record, *member);
    // Asking for the state already recorded ends here: adding a user whose name is already listed
    // causes neither a write nor a reload.
    if (!write || write->isMember == isMember)
        return;
    const auto groupGUID = record->generatedUID();
    // The member's record was found non-null in membershipOf, which otherwise returns no value.
    // The write takes GUIDs on both sides, even for a user who was matched by name.
    const auto memberGUID = member->record()->generatedUID();
    if (!groupGUID || !memberGUID)
        return;
    DirectoryAdministration administration(AccountAdministration::machine());
    const auto operation = isMember ? write->add : write->remove;
    if (const auto refused = (administration.*operation)(*heldAuthorization(), *groupGUID, *memberGUID))
        logError("Could not change the group's members: " + refused->localizedDescription);
    // Runs after a refusal as well as after a success, so the requested state is never simply
    // assumed to have taken effect.
    group->loadMembers();
}

} // namespace pane
