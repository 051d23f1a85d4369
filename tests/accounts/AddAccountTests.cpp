/*
 * Checks how addUser(), addGroup() and insert() change the controller's lists. Typically a test
 * loads the controller, puts an entry on the machine, announces it by its ID and compares the
 * resulting names. The expected lists show the order to keep: the logged-in user first, the guest
 * last and the others by name in between.
 */
#include <gtest/gtest.h>

#include "accounts/ControllerFixture.h"

using namespace pane;
using pane::testing::ControllerFixture;
using Strings = std::vector<std::string>;

namespace {

class AddAccount : public ControllerFixture {};

TEST_F(AddAccount, AUserGoesToItsPlaceInEveryListOnce) {
    auto& c = load();
    const int validations = LoginController::shared().validationCount;
    addToMachine("al", "Al", 510, /*admin=*/true);
    addToMachine("cy", "Cy", 511);

    for (int round = 0; round < 2; ++round) { // a repeated added or enabled notification
        c.addUser(510);
        c.addUser(511);
    }
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"zoe", "adam", "al", "bea", "cy", "Guest"}));
    EXPECT_EQ(shortNames(c.admins.peek()), (Strings{"zoe", "al"}));
    EXPECT_EQ(shortNames(c.autoLoginUsers.peek()), (Strings{"zoe", "adam", "al", "bea", "cy", "Guest"}));
    EXPECT_EQ(AccountsCache::shared().user("al"), c.users.peek()[2]);
    EXPECT_EQ(AccountsCache::shared().groupID("cy"), 20);
    // Four calls bring only two validations: the second round finds both users already there and
    // does not validate again.
    EXPECT_EQ(LoginController::shared().validationCount, validations + 2);
}

TEST_F(AddAccount, TheLoggedInUserTheGuestAndUnknownIDsAddNothing) {
    auto& c = load();
    const auto before = shortNames(c.users.peek());
    // In turn these are the logged-in user, the guest, a negative ID and an ID that no user has.
    for (const std::int64_t uid : {501, 201, -1, 9999})
        c.addUser(uid);
    EXPECT_EQ(shortNames(c.users.peek()), before);
    EXPECT_EQ(c.admins.peek().size(), 1u);
}

TEST_F(AddAccount, HiddenAndSharingOnlyUsers) {
    auto& c = load();
    addToMachine("hid", "Hidden", 512);
    // The flag is set on a copy and reaches the machine only through updateUser(), which therefore
    // has to come before addUser().
    auto hidden = *machine->userByName("hid");
    hidden.hidden = true;
    machine->updateUser(hidden);
    addToMachine("sam", "Sam", 513);
    auto sharing = *machine->userByName("sam");
    sharing.sharingOnly = true;
    machine->updateUser(sharing);

    c.addUser(512);
    c.addUser(513);
    // The hidden user is in neither of the two lists, while the sharing-only user is missing only
    // from the second.
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"zoe", "adam", "bea", "sam", "Guest"}));
    // Not offered for automatic login.
    EXPECT_EQ(shortNames(c.autoLoginUsers.peek()), (Strings{"zoe", "adam", "bea", "Guest"}));
}

TEST_F(AddAccount, ARepeatedNameIsExtendedAtOnceWhileTheNamesAreKnown) {
    auto& c = load();
    addToMachine("bea2", "Bea", 514);
    c.addUser(514);
    // Only the newcomer gets the longer name; the Bea who was there first keeps hers.
    EXPECT_EQ(names(c.users.peek()), (Strings{"Zoe Admin", "Adam", "Bea", "Bea (bea2)", "Guest User"}));
}

TEST_F(AddAccount, InsertItselfListsARecordTwice) {
    auto& c = load();
    // This is a second model of a record that is already listed. insert() does not look for
    // duplicates, so a caller that wants each record once must check beforehand.
    auto again = std::make_shared<User>(c.users.peek()[1]->userRecord());
    again->displayName = "Adam";
    c.insert(again);
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"zoe", "adam", "adam", "bea", "Guest"}));
}

TEST_F(AddAccount, AfterAnOutOfOrderRenameTheWalkStillDecides) {
    auto& c = load();
    ASSERT_TRUE(c.userOrderKnownForTesting());
    // "Adam" now sorts after "Bea" but stays where it is, as the rename handlers leave it.
    c.users.peek()[1]->displayName = "Zack";
    EXPECT_FALSE(c.userOrderKnownForTesting());
    addToMachine("bo", "Bo", 515);
    c.addUser(515);
    // The walk stops at the first entry that sorts after "Bo": "Zack" at index 1.
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"zoe", "bo", "adam", "bea", "Guest"}));
}

TEST_F(AddAccount, GroupsAreInsertedInOrderOnce) {
    auto& c = load();
    GroupData group;
    group.guid = "G-art";
    group.name = "art";
    group.realName = "Art";
    group.gid = 700;
    group.members = {"adam", "bea"};
    machine->addGroup(group);
    group.guid = "G-sys";
    group.name = "sys";
    group.gid = 70; // a system group: not listed
    machine->addGroup(group);

    // The second round repeats the same announcements, which must not list Art twice; 12345
    // belongs to no group and is ignored.
    for (int round = 0; round < 2; ++round) {
        c.addGroup(700);
        c.addGroup(70);
        c.addGroup(12345);
    }
    EXPECT_EQ(names(c.groups.peek()), (Strings{"Art", "Team"}));
    // The group's member models are filled in by scheduled work, so they can be compared only
    // after it has run.
    scheduler.runUntilIdle();
    EXPECT_EQ(shortNames(c.groups.peek()[0]->userMembers.peek()), (Strings{"adam", "bea"}));
}

} // namespace
