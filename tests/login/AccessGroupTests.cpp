// Whether network users may log in at the login window, and which: the access
// group's nesting, how each setter changes it, and the groups it creates.

#include "login/NetworkUsersFixture.h"

namespace pane::testing {
namespace {

using Type = LoginController::AllowedNetworkAccountType;

// What the access group holds before the setter runs decides the derived state: no group or nested
// netaccounts reads as allowed for all, the nested custom group as allowed for selected, and
// neither of them as not allowed, with the type back at all.
enum class Start { noAccessGroup, nestsNetAccounts, nestsCustom, nestsNeither };

struct Case {
    Start start;
    bool typeSetter; // setAllowedNetworkAccountType, else setAllowNetworkUsersToLogin
    // Read together with typeSetter: true means "selected" for the type setter and "allow" for the
    // other one.
    bool allowOrSelected;
    bool allowed;
    Type type;
    // The journal's entries after the setter, in order; empty when the setter must write nothing.
    std::vector<std::string> writes;
};

class AccessGroupTest : public NetworkUsersFixture, public ::testing::WithParamInterface<Case> {
protected:
    // The custom group exists with ann as its member in every start, even without an access group,
    // so the starts differ only in the access group and what it nests.
    void arrange(Start start) {
        addGroup(custom, 300);
        addMemberGUID(custom, annGUID);
        if (start == Start::noAccessGroup)
            return;
        addGroup(access, 301);
        nest(access, "localaccounts");
        if (start == Start::nestsNetAccounts)
            nest(access, "netaccounts");
        if (start == Start::nestsCustom)
            nest(access, custom);
    }
};

// GoogleTest finds this by its name and signature and prints it for a failing case. The start
// appears as its position in the enum, so "start 2" is nestsCustom.
void PrintTo(const Case& c, std::ostream* out) {
    *out << "start " << static_cast<int>(c.start) << (c.typeSetter ? ", type " : ", allow ")
         << c.allowOrSelected;
}

TEST_P(AccessGroupTest, aSetterChangesTheNestingAndTheDerivedState) {
    const auto& c = GetParam();
    arrange(c.start);
    auto& controller = started();
    // Taken after started(), so that the writes of arranging and loading are not counted as the
    // setter's.
    const auto before = journalSize();
    if (c.typeSetter)
        controller.setAllowedNetworkAccountType(c.allowOrSelected ? Type::selected : Type::all);
    else
        controller.setAllowNetworkUsersToLogin(c.allowOrSelected);
    // Work the setter may have queued has to run before the state and the journal are compared.
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.allowNetworkUsersToLoginState.peek(), c.allowed);
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), c.type);
    EXPECT_EQ(writesSince(before), c.writes);
}

// The journal's names for the writes. Turning off without an access group gives createGroup, then
// addGroupToGroup for localaccounts. Going from selected to all gives removeGroupFromGroup, then
// addGroupToGroup: the custom group leaves before the other one enters.
const std::string create = "createGroup";
const std::string nestGroup = "addGroupToGroup";
const std::string unnest = "removeGroupFromGroup";

// With no window known, choosing "only these" without accounts ends as a cancelled picker.
INSTANTIATE_TEST_SUITE_P(
    Nesting, AccessGroupTest,
    ::testing::Values(Case{Start::noAccessGroup, false, true, true, Type::all, {}},
                      Case{Start::noAccessGroup, false, false, false, Type::all, {create, nestGroup}},
                      Case{Start::noAccessGroup, true, false, true, Type::all, {}},
                      Case{Start::noAccessGroup, true, true, false, Type::all, {create, nestGroup}},
                      Case{Start::nestsNetAccounts, false, true, true, Type::all, {}},
                      Case{Start::nestsNetAccounts, false, false, false, Type::all, {unnest}},
                      Case{Start::nestsNetAccounts, true, false, true, Type::all, {}},
                      Case{Start::nestsNetAccounts, true, true, false, Type::all, {unnest}},
                      Case{Start::nestsCustom, false, true, true, Type::selected, {}},
                      Case{Start::nestsCustom, false, false, false, Type::all, {unnest}},
                      Case{Start::nestsCustom, true, false, true, Type::all, {unnest, nestGroup}},
                      Case{Start::nestsCustom, true, true, true, Type::selected, {}},
                      Case{Start::nestsNeither, false, true, true, Type::all, {nestGroup}},
                      Case{Start::nestsNeither, false, false, false, Type::all, {}},
                      Case{Start::nestsNeither, true, false, false, Type::all, {}},
                      Case{Start::nestsNeither, true, true, false, Type::all, {}}));

using AccessGroups = NetworkUsersFixture;

// The access group nests nothing, so the stored lookup must read as not allowed. login() leaves
// that lookup queued, and until it has run the state reads as if there were no access group.
TEST_F(AccessGroups, untilTheLookupIsStoredNetworkUsersReadAllowedForAll) {
    addGroup(access, 301);
    auto& controller = login();
    EXPECT_TRUE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
    scheduler.runUntilIdle();
    EXPECT_FALSE(controller.allowNetworkUsersToLoginState.peek());
}

// IDs 200 to 202 are taken in a row, so the new group must get 203.
TEST_F(AccessGroups, turningNetworkUsersOffCreatesTheAccessGroupWithTheNextFreeID) {
    addGroup("a", 200);
    addGroup("b", 201);
    addGroup("c", 202);
    started().setAllowNetworkUsersToLogin(false);
    const auto made = group(access);
    ASSERT_TRUE(made);
    EXPECT_EQ(made->gid, 203);
    EXPECT_EQ(made->realName, "Login Window ACL");
    EXPECT_TRUE(nests(access, "localaccounts"));
    EXPECT_FALSE(login().allowNetworkUsersToLoginState.peek());
}

// The group must not stay behind half made. After the abort neither the machine nor the controller
// has one, so the state reads as it does without an access group: allowed.
TEST_F(AccessGroups, withoutLocalAccountsTheNewAccessGroupIsDeletedAgain) {
    machine->removeGroup(group("localaccounts")->guid);
    started().setAllowNetworkUsersToLogin(false);
    EXPECT_FALSE(group(access));
    EXPECT_FALSE(login().loginWindowAccessGroup);
    EXPECT_TRUE(login().allowNetworkUsersToLoginState.peek());
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not find group \"localaccounts.\" Abort!"));
}

// The access group nests nothing, so network users start as not allowed, and turning them on would
// need netaccounts to nest. The notice is already logged by the load, before the setter is called.
TEST_F(AccessGroups, withoutNetAccountsTurningOnChangesNothing) {
    machine->removeGroup(group("netaccounts")->guid);
    addGroup(access, 301);
    auto& controller = started();
    EXPECT_TRUE(
        log.contains(LogLevel::notice, "Could not find \"netaccounts\". Serious errors are possible."));
    const auto before = journalSize();
    controller.setAllowNetworkUsersToLogin(true);
    EXPECT_EQ(writesSince(before), std::vector<std::string>{});
    EXPECT_FALSE(controller.allowNetworkUsersToLoginState.peek());
}

// With no configuration held, neither setter can create its group: the first fails on the access
// group, the second on the custom one. Both pointers stay empty and the state stays that of a
// machine without an access group.
TEST_F(AccessGroups, aCreationTheWriteServiceRefusesLeavesTheGroupAbsent) {
    AuthenticationConfiguration::shared().hold(nullptr);
    auto& controller = started();
    controller.setAllowNetworkUsersToLogin(false);
    EXPECT_FALSE(controller.loginWindowAccessGroup);
    EXPECT_FALSE(group(access));
    EXPECT_TRUE(controller.allowNetworkUsersToLoginState.peek());
    controller.setAllowedNetworkAccountType(Type::selected);
    EXPECT_FALSE(controller.loginWindowNetAccountsGroup);
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
}

// The setter runs while the controller does not yet know the group. It has to look for one itself:
// creating blindly would leave two groups of the same name. The kept ID 301 shows that the
// existing group was taken.
TEST_F(AccessGroups, aSetterBeforeTheLookupIsStoredAdoptsTheExistingGroup) {
    addGroup(access, 301);
    nest(access, "localaccounts");
    nest(access, "netaccounts");
    auto& controller = login(); // the lookup is still queued
    controller.setAllowNetworkUsersToLogin(false);
    scheduler.runUntilIdle();
    const auto groups = machine->groups();
    EXPECT_EQ(
        std::count_if(groups.begin(), groups.end(), [](const GroupData& g) { return g.name == access; }), 1);
    EXPECT_EQ(controller.loginWindowAccessGroup->gid(), 301);
}

// Turning off takes the custom group out of the access group, and turning on does not put it back,
// so the type becomes all. The custom group itself is left alone, and ann stays listed for a later
// choice.
TEST_F(AccessGroups, turningOffWhileSelectedAndOnAgainGivesAllAndKeepsTheMembers) {
    addGroup(custom, 300);
    addMemberGUID(custom, annGUID);
    addGroup(access, 301);
    nest(access, "localaccounts");
    nest(access, custom);
    auto& controller = started();
    controller.setAllowNetworkUsersToLogin(false);
    controller.setAllowNetworkUsersToLogin(true);
    EXPECT_TRUE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
    EXPECT_EQ(group(custom)->memberGUIDs, std::vector<std::string>{annGUID});
}

TEST_F(AccessGroups, choosingSelectedWithListedAccountsNestsTheCustomGroup) {
    addGroup(custom, 300);
    addMemberGUID(custom, annGUID);
    addGroup(access, 301);
    nest(access, "localaccounts");
    nest(access, "netaccounts");
    auto& controller = started();
    // The setter goes by the loaded list, not by the group's members. The table has this same
    // start with ann in the group but without the reload, and there choosing selected ends as not
    // allowed.
    controller.reloadAllowedNetworkAccounts();
    scheduler.runUntilIdle();
    controller.setAllowedNetworkAccountType(Type::selected);
    EXPECT_TRUE(nests(access, custom));
    EXPECT_FALSE(nests(access, "netaccounts"));
    EXPECT_TRUE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::selected);
}

// The custom group is nested but has no members, so choosing selected has no accounts to allow.
// Taking it out leaves the access group with nothing nested, which reads as not allowed and type
// all.
TEST_F(AccessGroups, choosingSelectedWhenTheEmptyCustomGroupIsAlreadyNestedUnnestsIt) {
    addGroup(custom, 300);
    addGroup(access, 301);
    nest(access, custom);
    auto& controller = started();
    // The load derives selected from the nesting, and the table shows that choosing selected again
    // then writes nothing. Setting all by hand makes the setter see a change and act.
    controller.allowedNetworkAccountType.set(Type::all); // a derivation that is behind
    controller.setAllowedNetworkAccountType(Type::selected);
    EXPECT_FALSE(nests(access, custom));
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
    EXPECT_FALSE(controller.allowNetworkUsersToLoginState.peek());
}

} // namespace
} // namespace pane::testing
