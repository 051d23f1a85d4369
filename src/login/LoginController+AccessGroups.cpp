// The login window's access for network users. The state is the nesting of
// local groups, which the login window reads: the access group lets nobody in
// but its nested groups, "netaccounts" stands for every network user and the
// custom group holds the chosen ones.

#include "foundation/Log.h"
#include "login/LoginController.h"
#include "platform/DirectoryNode.h"

namespace pane {

namespace {
constexpr const char* netAccountsName = "netaccounts";
constexpr const char* localAccountsName = "localaccounts";
constexpr std::int64_t groupIDLocation = 200;
constexpr std::int64_t groupIDLength = 299;

// A missing group on either side counts as not nested, so callers may pass groups that were never
// found or made.
bool nests(const GroupRecordRef& outer, const GroupRecordRef& inner) {
    return outer && inner && outer->hasNestedGroup(inner);
}

// A group of this name the directory already has is adopted (a setter that
// ran before the lookup was stored); otherwise one is made with the next free
// ID of the login window's range. `made` tells which.
GroupRecordRef findOrCreateGroup(const std::string& name, const std::string& realName, bool& made) {
    made = false;
    if (auto existing = GroupRecord::findGroupByName(name))
        return existing;
    const auto gid = GroupRecord::nextFreeGroupIDInRange(groupIDLocation, groupIDLength);
    auto group = GroupRecord::createGroupWithName(name, realName, gid, nullptr);
    // False when creation fails too, so a caller deletes only a group that really came from here.
    made = group != nullptr;
    return group;
}
} // namespace

// Only looks the groups up; the controller's fields and observed state change later, in
// storeACLGroups on the main scheduler. A setter can therefore run in between and make a group
// itself.
void LoginController::findACLGroups() {
    auto netAccounts = GroupRecord::findGroupByName(netAccountsName);
    if (!netAccounts)
        logNotice("Could not find \"netaccounts\". Serious errors are possible.");
    auto access = GroupRecord::findGroupByName(accessGroupName);
    auto custom = GroupRecord::findGroupByName(customGroupName);
    Scheduler::main().async([netAccounts, access, custom] {
        LoginController::shared().storeACLGroups(ACLGroups{netAccounts, access, custom});
    });
}

void LoginController::storeACLGroups(const ACLGroups& groups) {
    netAccountsGroup = groups.netAccounts;
    loginWindowAccessGroup = groups.access;
    loginWindowNetAccountsGroup = groups.custom;
    updateNetworkUserAccessState();
}

// Derives both observed values from the nesting alone. With no access group the result is allowed
// and "all"; with an access group nesting only localaccounts it is not allowed, and the type still
// reads "all"; with the custom group nested it is allowed and "selected", even if netaccounts is
// nested too.
void LoginController::updateNetworkUserAccessState() {
    const auto& access = loginWindowAccessGroup;
    const auto& custom = loginWindowNetAccountsGroup;
    // Without an access group the login window restricts nobody, so its absence means allowed.
    const bool allowed = !access || nests(access, netAccountsGroup) || nests(access, custom);
    allowNetworkUsersToLoginState.set(allowed);
    allowedNetworkAccountType.set(nests(access, custom) ? AllowedNetworkAccountType::selected
                                                        : AllowedNetworkAccountType::all);
}

void LoginController::setAllowNetworkUsersToLogin(bool allow) {
    if (allow == allowNetworkUsersToLoginState.peek())
        return;
    const auto access = loginWindowAccessGroup;
    const auto custom = loginWindowNetAccountsGroup;
    // The custom group goes in both directions: switching off must leave no way in for network
    // users, and switching on returns to all of them, not to an earlier selection. The custom
    // group itself and its members are kept.
    if (nests(access, custom))
        access->removeNestedGroup(*custom);
    if (allow) {
        if (access && netAccountsGroup && !nests(access, netAccountsGroup))
            access->addNestedGroup(*netAccountsGroup);
    } else if (!access) {
        // Restriction needs an access group to exist. A newly made one nests localaccounts and not
        // netaccounts, which keeps local users in and network users out.
        createLoginWindowAccessGroup();
    } else if (nests(access, netAccountsGroup)) {
        access->removeNestedGroup(*netAccountsGroup);
    }
    // The state is read back from the groups instead of being set to the requested value, so if
    // the access group could not be made, it stays at allowed.
    updateNetworkUserAccessState();
}

void LoginController::setAllowedNetworkAccountType(AllowedNetworkAccountType type) {
    if (type == allowedNetworkAccountType.peek())
        return;
    if (type == AllowedNetworkAccountType::all)
        allowAllNetworkAccounts();
    else
        allowSelectedNetworkAccounts();
}

void LoginController::allowAllNetworkAccounts() {
    const auto access = loginWindowAccessGroup;
    // With no access group everyone is let in already, so none is made for this choice.
    if (access) {
        if (nests(access, loginWindowNetAccountsGroup))
            access->removeNestedGroup(*loginWindowNetAccountsGroup);
        if (netAccountsGroup && !nests(access, netAccountsGroup))
            access->addNestedGroup(*netAccountsGroup);
    }
    updateNetworkUserAccessState();
}

void LoginController::allowSelectedNetworkAccounts() {
    if (!loginWindowNetAccountsGroup)
        createLoginWindowNetAccountsGroup();
    if (!loginWindowAccessGroup)
        createLoginWindowAccessGroup();
    const auto access = loginWindowAccessGroup;
    const auto custom = loginWindowNetAccountsGroup;
    // Creation can fail and leave either field null. The access group's nesting has not been
    // switched to the selection yet, so only the state is derived again.
    if (!access || !custom) {
        updateNetworkUserAccessState();
        return;
    }
    bool pickerStarted = false;
    if (nests(access, custom)) {
        // The derived state was behind: an empty custom group lets nobody in.
        const bool empty = custom->arrayOfMemberGUIDs().value_or(std::vector<std::string>{}).empty() &&
                           custom->arrayOfNestedGUIDs().value_or(std::vector<std::string>{}).empty();
        if (empty)
            access->removeNestedGroup(*custom);
    } else if (allowedNetworkAccounts.peek().empty()) {
        // Nobody is chosen yet, so the custom group is not nested here. The picker opens at the
        // end, after netaccounts has been taken out.
        pickerStarted = true;
    } else {
        access->addNestedGroup(*custom);
    }
    // Needed on every path: netaccounts stands for all network users, so leaving it nested would
    // let them in whatever the custom group holds.
    if (nests(access, netAccountsGroup))
        access->removeNestedGroup(*netAccountsGroup);
    if (pickerStarted)
        pickAccountsToAllow();
    else
        updateNetworkUserAccessState();
}

// Sets the field only to a group that nests localaccounts. Since the access group admits nobody
// but its nested groups, one without localaccounts would shut local users out of the login window.
void LoginController::createLoginWindowAccessGroup() {
    if (loginWindowAccessGroup)
        return;
    bool made = false;
    loginWindowAccessGroup = findOrCreateGroup(accessGroupName, "Login Window ACL", made);
    if (!loginWindowAccessGroup)
        return;
    if (const auto local = GroupRecord::findGroupByName(localAccountsName)) {
        if (!nests(loginWindowAccessGroup, local))
            loginWindowAccessGroup->addNestedGroup(*local);
        return;
    }
    logError("Could not find group \"localaccounts.\" Abort!");
    // Only a group made by this call is deleted; an adopted one was in the directory before and
    // stays there. The field is cleared in both cases, so callers see that no usable group
    // resulted.
    if (made)
        loginWindowAccessGroup->deleteGroup();
    loginWindowAccessGroup = nullptr;
}

// On failure the field stays null, which allowSelectedNetworkAccounts checks before it changes any
// nesting.
void LoginController::createLoginWindowNetAccountsGroup() {
    if (loginWindowNetAccountsGroup)
        return;
    bool made = false;
    loginWindowNetAccountsGroup =
        findOrCreateGroup(customGroupName, "Login Window's custom net accounts", made);
}

} // namespace pane
