/*
 * Checks what the edit model holds after loadInfo for users, groups, the guest, and accounts that
 * are invalid or have no record. Fields of the record are filled during the call, while the group
 * table and the linked names arrive through queued tasks, so the place of runUntilIdle decides
 * what a test sees. Next to the editable rows the model keeps cached copies, the baseline that
 * edits are compared with when saving.
 */
#include "AdvancedFixture.h"

namespace pane::testing {
namespace {

using Loading = AdvancedFixture;

// Reduces rows to their texts, because every row has an id of its own and the tests care only
// about content and order.
std::vector<std::string> emails(const std::vector<VelmoraIDRef>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows)
        out.push_back(row->email.peek());
    return out;
}

TEST_F(Loading, AUserRecordFillsTheFields) {
    auto& controller = model();
    scheduler.runUntilIdle(); // the group table has arrived
    controller.loadInfo(user("adam"));
    EXPECT_TRUE(controller.recordExists.peek());
    EXPECT_EQ(controller.uid.peek(), 502);
    EXPECT_EQ(controller.gid.peek(), 20);
    EXPECT_EQ(controller.groupName.peek(), "staff");
    EXPECT_EQ(controller.userName.peek(), "adam");
    EXPECT_EQ(controller.originalFullName.peek(), "Adam");
    EXPECT_EQ(controller.fullName.peek(), "Adam");
    EXPECT_EQ(controller.homeDirectory.peek(), "/Users/adam");
    EXPECT_EQ(controller.uuid.peek(), machine->userByName("adam")->guid);
    EXPECT_EQ(controller.authAuthority.peek(), ";ShadowHash;");
    EXPECT_EQ(controller.loginShell.peek()->path, "/bin/zsh");
    EXPECT_FALSE(controller.isEditingCurrentUser.peek());
    ASSERT_EQ(controller.aliases.peek().size(), 2u);
    EXPECT_EQ(controller.aliases.peek()[0]->id, 7);
    EXPECT_EQ(controller.aliases.peek()[0]->value.peek(), "adam.a");
    EXPECT_EQ(controller.aliases.peek()[1]->id, 9);
    // The cached alias must be an equal but separate object. If both lists shared it, editing the
    // row would change the baseline too and the edit would go unnoticed.
    EXPECT_NE(controller.cachedAliases[0], controller.aliases.peek()[0]);
    EXPECT_TRUE(*controller.cachedAliases[0] == *controller.aliases.peek()[0]);
}

TEST_F(Loading, BeforeTheGroupTableArrivesThePrimaryGroupShowsAsANumber) {
    model().loadInfo(user("adam"));
    // Without a table entry for 20 the number itself is shown as text, a form that saving accepts
    // as well.
    EXPECT_EQ(model().groupName.peek(), "20");
}

TEST_F(Loading, AShellMissingFromTheSystemListIsAddedForThatUserOnly) {
    auto& controller = model();
    controller.loadInfo(user("bea"));
    const auto system = controller.defaultShells().size();
    // bea's shell makes the list one longer than the system's. Loading adam brings it back to the
    // system size, so each user load starts from the system list instead of adding to the previous
    // one.
    EXPECT_EQ(controller.shells.peek().size(), system + 1);
    EXPECT_EQ(controller.shells.peek().back().path, "/opt/fish");
    EXPECT_EQ(controller.loginShell.peek()->path, "/opt/fish");
    controller.loadInfo(user("adam"));
    EXPECT_EQ(controller.shells.peek().size(), system);
}

TEST_F(Loading, AliasNumberingStartsAgainWithEveryUserLoad) {
    auto& controller = model();
    controller.loadInfo(user("adam"));
    controller.addAlias();
    controller.addAlias();
    controller.loadInfo(user("bea"));
    EXPECT_TRUE(controller.aliases.peek().empty());
    // Without the restart this would be -3, after the -1 and -2 handed out for adam.
    EXPECT_EQ(controller.addAlias(), -1);
}

TEST_F(Loading, TheAccountNameIsLockedForTheAuthenticatedAdministratorByShortOrFullName) {
    struct Case {
        std::optional<std::string> unlocked;
        bool allowed;
    };
    for (const auto& c :
         {Case{std::nullopt, true}, Case{"adam", false}, Case{"Adam", false}, Case{"zoe", true}}) {
        // Set before the load, because loading works out whether the name may be edited. "adam"
        // matches the short name and "Adam" the full name; no name, or another administrator's,
        // leaves the field editable.
        Authentication::unlockUserName = c.unlocked;
        model().loadInfo(user("adam"));
        EXPECT_EQ(model().allowEditingUserName.peek(), c.allowed) << c.unlocked.value_or("none");
    }
}

TEST_F(Loading, LinkedNamesArriveAfterTheLoadWithEqualBaselineCopies) {
    auto& controller = model();
    controller.loadInfo(user("adam"));
    EXPECT_TRUE(controller.velmoraIDs.peek().empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(emails(controller.velmoraIDs.peek()), (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(controller.cachedVelmoraIDs.size(), 2u);
    EXPECT_TRUE(*controller.cachedVelmoraIDs[0] == *controller.velmoraIDs.peek()[0]);
    // Equal rows still have different ids, so a removal must pass the id of the editable row, not
    // that of its cached copy.
    EXPECT_NE(controller.cachedVelmoraIDs[0]->id, controller.velmoraIDs.peek()[0]->id);
}

TEST_F(Loading, TheCurrentUserTakesItsOwnLinkedNames) {
    auto& controller = model();
    controller.loadInfo(user("zoe"));
    // The flag is set by the load itself; only the names need the drain.
    EXPECT_TRUE(controller.isEditingCurrentUser.peek());
    scheduler.runUntilIdle();
    EXPECT_EQ(emails(controller.velmoraIDs.peek()), (std::vector<std::string>{"zoe@example.com"}));
}

TEST_F(Loading, LinkedNamesOfAnEarlierLoadAreDropped) {
    auto& controller = model();
    controller.loadInfo(user("adam"));
    // Both lookups are pending when the scheduler runs. adam's answer belongs to an account no
    // longer shown, so it must reach neither the rows nor the cached copies; otherwise a save
    // could compare bea's names with adam's.
    controller.loadInfo(user("bea"));
    scheduler.runUntilIdle();
    EXPECT_EQ(emails(controller.velmoraIDs.peek()), (std::vector<std::string>{"bea@example.com"}));
    EXPECT_EQ(controller.cachedVelmoraIDs.size(), 1u);
}

TEST_F(Loading, AGroupAfterAUserChangesOnlyTheGroupFields) {
    auto& controller = model();
    controller.loadInfo(user("zoe"));
    const auto shells = controller.shells.peek();
    controller.loadInfo(group("team"));
    EXPECT_EQ(controller.groupName.peek(), "team");
    EXPECT_EQ(controller.gid.peek(), 600);
    EXPECT_EQ(controller.uuid.peek(), machine->groupByName("team")->guid);
    // A group load clears the uid and the user name, but the shells, the original full name and
    // the current-user flag keep zoe's values. Code that handles a group must not read those
    // leftovers as facts about it.
    EXPECT_EQ(controller.uid.peek(), 0);
    EXPECT_EQ(controller.userName.peek(), "");
    EXPECT_EQ(controller.shells.peek(), shells);
    EXPECT_EQ(controller.originalFullName.peek(), "Zoe Admin");
    EXPECT_TRUE(controller.isEditingCurrentUser.peek());
}

TEST_F(Loading, AnInvalidAccountAfterOneWithoutRecordKeepsRecordExistsFalse) {
    auto& controller = model();
    auto recordless = std::make_shared<User>(nullptr);
    // The kind is set to standard so that the missing record, not an invalid kind, is what turns
    // recordExists off.
    recordless->setKind(Account::Kind::standard);
    controller.loadInfo(recordless);
    EXPECT_FALSE(controller.recordExists.peek());
    auto invalid = user("adam");
    invalid->setKind(Account::Kind::invalid);
    controller.loadInfo(invalid);
    // This account does have a record, yet the flag stays false: an invalid kind is logged and
    // leaves the flag as the previous load set it. The account itself is still taken over.
    EXPECT_FALSE(controller.recordExists.peek());
    EXPECT_TRUE(log.contains(LogLevel::info, "Invalid account: "));
    EXPECT_EQ(controller.account, invalid);
}

TEST_F(Loading, TheGuestLoadsAsAUser) {
    machine->addUser([] {
        UserData guest;
        guest.guid = "5A8E0C64-0000-4000-8000-0000000000AA";
        guest.name = "Guest";
        guest.uid = 201;
        guest.guest = true;
        return guest;
    }());
    auto guest = user("Guest");
    // Stops here if the record is not classed as the guest, since the rest would then only repeat
    // an ordinary user load.
    ASSERT_EQ(guest->kind(), Account::Kind::guest);
    model().loadInfo(guest);
    EXPECT_EQ(model().uid.peek(), 201);
}

} // namespace
} // namespace pane::testing
