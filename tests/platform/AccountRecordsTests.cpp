/*
 * Checks that user and group records are live views of a machine's entries: they read current
 * values, follow renames, and fall back on the last ones once the entry or the machine is gone.
 * The fixture builds a small machine and installs it process-wide, because the static lookups take
 * no machine and search the installed one. Tests then change the machine directly and read the
 * effect through records handed out earlier. Teardown uninstalls the machine so that the next test
 * starts without it. A parameterized fixture on top covers which users are displayed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

class AccountRecords : public ::testing::Test {
protected:
    // The member keeps its own reference beside the installed one, so a test can uninstall the
    // machine and still hold it.
    void install(MachineBuilder& builder) {
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    // The with() step changes the user added just before it, so ben gets group 30 while ana keeps
    // the builder's 20. That lets a test tell a group ID that was read from one that was assumed.
    void SetUp() override {
        MachineBuilder builder(folder.path());
        builder.admin("ana", "Ana Admin", 501)
            .user("ben", "Ben Standard", 502)
            .with([](UserData& u) { u.gid = 30; })
            .guest()
            .group("staff", "Staff", 20, {"ana", "ben"})
            .loggedIn("ben");
        install(builder);
    }
    void TearDown() override { AccountAdministration::setMachine(nullptr); }

    // Returns a copy to edit and hand to updateUser; changing it does not touch the machine. The
    // name must exist, since the result of the lookup is dereferenced unchecked.
    UserData userData(const std::string& name) const { return *machine->userByName(name); }

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

TEST_F(AccountRecords, UserRecordReadsTheEntry) {
    auto ana = UserRecord::findUserByID(501, false);
    ASSERT_TRUE(ana);
    EXPECT_EQ(ana->name(), "ana");
    EXPECT_EQ(ana->fullName(), "Ana Admin");
    EXPECT_EQ(ana->generatedUID(), userData("ana").guid);
    EXPECT_EQ(ana->userID(), 501);
    EXPECT_EQ(ana->groupID(), 20);
    EXPECT_TRUE(ana->isAdministrator());
    EXPECT_FALSE(ana->isGuestUser());

    auto ben = UserRecord::findUserByID(502, false);
    ASSERT_TRUE(ben);
    EXPECT_EQ(ben->groupID(), 30);
    EXPECT_FALSE(ben->isAdministrator());

    // The builder's guest has ID 201 and is disabled from the start.
    auto guest = UserRecord::findUserByID(201, false);
    ASSERT_TRUE(guest);
    EXPECT_TRUE(guest->isGuestUser());
    EXPECT_TRUE(guest->isDisabledUser());
    EXPECT_FALSE(UserRecord::findUserByID(999, true));
}

TEST_F(AccountRecords, FlagsFollowTheEntry) {
    auto data = userData("ben");
    data.hidden = true;
    data.sharingOnly = true;
    data.onlineAccountLogin = true;
    data.disabled = true;
    ASSERT_TRUE(machine->updateUser(data));
    auto ben = UserRecord::findUserByID(502, false);
    EXPECT_TRUE(ben->isHidden());
    // isIdentity answers from the sharingOnly flag set above.
    EXPECT_TRUE(ben->isIdentity());
    EXPECT_TRUE(ben->logsInWithOnlineAccount());
    EXPECT_TRUE(ben->isDisabledUser());
}

TEST_F(AccountRecords, ARecordHandedOutEarlierSeesARenameAndKeepsItsLastValuesOnceRemoved) {
    auto ben = UserRecord::findUserByID(502, false);
    auto data = userData("ben");
    // Name and ID change together, so what ties the old record to the entry is the GUID, which
    // stays the same.
    data.name = "benjamin";
    data.uid = 510;
    ASSERT_TRUE(machine->updateUser(data));
    EXPECT_EQ(ben->name(), "benjamin");
    EXPECT_EQ(ben->userID(), 510);

    ASSERT_TRUE(machine->removeUser(data.guid));
    // The values kept are the last ones, benjamin and 510, and not the ben and 502 the record was
    // created with.
    EXPECT_EQ(ben->name(), "benjamin");
    EXPECT_EQ(ben->userID(), 510);
}

TEST_F(AccountRecords, AdministratorFlagFollowsTheAdminGroup) {
    auto ben = UserRecord::findUserByID(502, false);
    auto admin = *machine->groupByName(Machine::adminGroupName);
    // Group members are listed by short name. The record was made before this change, so the flag
    // has to be worked out when asked and not when the record is made.
    admin.members.push_back("ben");
    ASSERT_TRUE(machine->updateGroup(admin));
    EXPECT_TRUE(ben->isAdministrator());
}

TEST_F(AccountRecords, EqualityIsTheSameEntryOfTheSameMachine) {
    auto first = UserRecord::findUserByID(501, false);
    auto second = UserRecord::findUserByID(501, false);
    auto other = UserRecord::findUserByID(502, false);
    // This compares pointers: two lookups give two objects, which is why isEqual and hash are
    // needed to see that they name one entry.
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isEqual(*second));
    EXPECT_EQ(first->hash(), second->hash());
    EXPECT_FALSE(first->isEqual(*other));

    // The same GUID on another machine is another entry.
    TemporaryFolder otherFolder;
    std::shared_ptr<Machine> copy = MachineBuilder(otherFolder.path()).build();
    // The copied data brings ana's GUID along, so the two entries differ in nothing but their
    // machine.
    copy->addUser(userData("ana"));
    auto onCopy = UserRecord::make(copy, *copy->userByName("ana"));
    EXPECT_FALSE(first->isEqual(*onCopy));

    auto staff = GroupRecord::findGroupByID(20);
    // A user record and a group record are unequal as well.
    EXPECT_FALSE(first->isEqual(*staff));
    EXPECT_TRUE(staff->isEqual(*GroupRecord::findGroupByID(20)));
}

TEST_F(AccountRecords, ClassLevelUserLookups) {
    auto all = UserRecord::allLocalUsers();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0]->name(), "ana");
    // Guest comes last although its ID, 201, is the lowest, so the list is not sorted by ID.
    EXPECT_EQ(all[2]->name(), "Guest");

    auto current = UserRecord::currentUser();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->name(), "ben");
    // Both an empty login name and one without an entry give no current user.
    machine->setLoginName("");
    EXPECT_FALSE(UserRecord::currentUser());
    machine->setLoginName("nobody");
    EXPECT_FALSE(UserRecord::currentUser());
}

TEST_F(AccountRecords, LookupsWithoutAMachineFindNothing) {
    AccountAdministration::setMachine(nullptr);
    EXPECT_TRUE(UserRecord::allLocalUsers().empty());
    EXPECT_TRUE(GroupRecord::allLocalGroups().empty());
    EXPECT_FALSE(UserRecord::currentUser());
    EXPECT_FALSE(UserRecord::findUserByID(501, false));
    EXPECT_FALSE(GroupRecord::findGroupByID(20));
}

TEST_F(AccountRecords, ARecordOutlivesItsMachine) {
    auto ben = UserRecord::findUserByID(502, false);
    AccountAdministration::setMachine(nullptr);
    // With the installed reference gone too, this drops the fixture's last one. The name is still
    // answered from the values kept, but a password can no longer be checked, and that counts as a
    // mismatch.
    machine.reset();
    EXPECT_EQ(ben->name(), "ben");
    EXPECT_FALSE(ben->verifyPassword(Secret(MachineBuilder::passwordFor("ben"))));
}

TEST_F(AccountRecords, VerifiesPasswords) {
    auto ben = UserRecord::findUserByID(502, false);
    EXPECT_TRUE(ben->verifyPassword(Secret(MachineBuilder::passwordFor("ben"))));
    EXPECT_FALSE(ben->verifyPassword(Secret("wrong")));
}

// One row of the display rule: the user's ID and hidden flag, the machine's setting, and the
// expected answer. The label also becomes the test's name, so labels must stay distinct.
struct DisplayCase {
    const char* label;
    std::int64_t uid;
    bool hidden;
    bool hidesSystemUsers;
    bool shown;
};

// Builds on the record fixture, so each row starts from a fresh machine.
class DisplayRule : public AccountRecords, public ::testing::WithParamInterface<DisplayCase> {};

TEST_P(DisplayRule, DecidesBySystemRangeAndHiddenFlag) {
    const auto& c = GetParam();
    machine->setHidesSystemUsers(c.hidesSystemUsers);
    ASSERT_TRUE(machine->removeUser(userData("ana").guid)); // frees ID 501
    auto data = userData("ben");
    data.uid = c.uid;
    data.hidden = c.hidden;
    ASSERT_TRUE(machine->updateUser(data));
    auto record = UserRecord::findUserByID(c.uid, false);
    ASSERT_TRUE(record);
    EXPECT_EQ(UserRecord::shouldHide500Users(), c.hidesSystemUsers);
    // The limit lies between 500 and 501: with system users hidden, 500 is left out and 501 is
    // shown. The hidden flag wins in either setting, as the row with ID 300 shows.
    EXPECT_EQ(UserRecord::shouldDisplayUser(*record), c.shown) << c.label;
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayRule,
                         ::testing::Values(DisplayCase{"ordinary", 502, false, true, true},
                                           DisplayCase{"first ordinary ID", 501, false, true, true},
                                           DisplayCase{"system ID", 500, false, true, false},
                                           DisplayCase{"system ID shown", 500, false, false, true},
                                           DisplayCase{"hidden", 502, true, true, false},
                                           DisplayCase{"hidden system", 300, true, false, false}),
                         [](const auto& test) {
                             // GoogleTest does not accept spaces in parameter names, so "first
                             // ordinary ID" becomes first_ordinary_ID.
                             std::string name = test.param.label;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

TEST_F(AccountRecords, GroupRecordReadsTheEntry) {
    auto staff = GroupRecord::findGroupByID(20);
    ASSERT_TRUE(staff);
    EXPECT_EQ(staff->name(), "staff");
    EXPECT_EQ(staff->gid(), 20);
    EXPECT_EQ(staff->arrayOfMemberNames(), (std::vector<std::string>{"ana", "ben"}));
    // A group without nested groups gives no list at all, rather than an empty one; the same holds
    // for members once they are cleared below.
    EXPECT_FALSE(staff->arrayOfNestedGUIDs());

    auto admin = GroupRecord::findGroupByID(80);
    auto data = *machine->groupByName("staff");
    data.members.clear();
    data.nestedGroups = {*admin->generatedUID()};
    ASSERT_TRUE(machine->updateGroup(data));
    EXPECT_FALSE(staff->arrayOfMemberNames());
    EXPECT_EQ(staff->arrayOfNestedGUIDs(), (std::vector<std::string>{*admin->generatedUID()}));
    // The two are staff and the admin group with ID 80, which the builder adds unasked.
    EXPECT_EQ(GroupRecord::allLocalGroups().size(), 2u);
    EXPECT_FALSE(GroupRecord::findGroupByID(12345));
}

TEST_F(AccountRecords, FindsGroupsByGUIDOnly) {
    const auto staffGUID = machine->groupByName("staff")->guid;
    auto found = GroupRecord::findGroupByGUID(*UUID::parse(staffGUID));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name(), "staff");

    // A user's GUID names no group record.
    EXPECT_FALSE(GroupRecord::findGroupByGUID(*UUID::parse(userData("ana").guid)));
    EXPECT_FALSE(GroupRecord::findGroupByGUID(UUID::random()));

    // GUIDs written in lower case in the machine still match.
    auto data = *machine->groupByName("staff");
    // The removal has to come before the GUID is rewritten, because it finds the group by that
    // GUID. The lookup afterwards still uses the original spelling.
    ASSERT_TRUE(machine->removeGroup(data.guid));
    std::transform(data.guid.begin(), data.guid.end(), data.guid.begin(), ::tolower);
    machine->addGroup(data);
    found = GroupRecord::findGroupByGUID(*UUID::parse(staffGUID));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->gid(), 20);
}

} // namespace
