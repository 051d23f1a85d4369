/*
 * Drives directory notifications into the accounts controller and checks what its lists, the
 * cache, the selected account and the delete button show afterwards. Most tests call load(),
 * change the fixture's machine so that the notifier posts on the distributed center, then drain
 * the scheduler before reading anything, because user and group notices are handled in queued
 * tasks. A table of machine changes goes through one parameterized test; the others cover
 * payloads, unknown names, posts that contradict the directory, and machines with few users. Tests
 * that change the machine but deliver the notice by hand reset the notifier first, or the change
 * would be announced as well.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "accounts/NotifiedFixture.h"
#include "platform/Preferences.h"
#include "platform/SystemServices.h"
#include "platform/sections/MenuExtrasSection.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::NotifiedFixture;

namespace {

// The user menu is in the menu bar.
bool userMenuLoaded() {
    // A missing machine and a missing section both leave `extras` empty, so the answer is false
    // without dereferencing either. A machine whose section was never set therefore reads the same
    // as one with an empty list.
    const auto machine = AccountAdministration::machine();
    const auto extras = machine ? machine->section<MenuExtrasSection>() : std::nullopt;
    return extras && std::any_of(extras->loaded.begin(), extras->loaded.end(), [](const auto& extra) {
               return extra.identifier == LoginController::userMenuExtra;
           });
}

// What state() gives for the fixture's machine right after the load. Users and groups stand by
// display name, administrators and automatic-login candidates by short name, so a new full name
// for bea alters the users part and leaves "auto" as it is. Other tests reach these accounts by
// ID: adam is 502, bea 503, Guest 201 and Team 600.
const std::string before =
    "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Guest User [Login only]"
    " | admins: zoe | groups: Team | auto: zoe, adam, bea, Guest | guest: login on, limit off";

// The table's lambdas are not members of the fixture and get it as a Notifications&, so the
// members they use have to be public here; protected ones would not compile.
class Notifications : public NotifiedFixture {
public:
    // For the table's machine changes.
    using NotifiedFixture::addToMachine;
    using NotifiedFixture::changeGroup;
    using NotifiedFixture::changeUser;
    using NotifiedFixture::machine;
    using NotifiedFixture::scheduler;
    using NotifiedFixture::setAdministrator;
};

// One machine change, the notification the directory posts for it, and what
// the lists show once it is handled.
struct DispatchCase {
    const char* title;
    // Written without the "com.velmora." prefix, which the test puts in front before searching
    // `posted`.
    const char* notification;
    // May drain the scheduler itself when the change takes several steps, as UserEnabledAgain
    // does.
    std::function<void(Notifications&)> change;
    // The whole state() text rather than the changed part, so a side effect on any other list
    // fails the case too. Equal to `before` where the lists must not show the change.
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup and prints the title for a failing parameter;
// without it the struct would be dumped as raw bytes.
void PrintTo(const DispatchCase& c, std::ostream* out) {
    *out << c.title;
}

// Adds GetParam() to the fixture in a class of its own, so Notifications stays usable with plain
// TEST_F.
class Dispatch : public Notifications, public ::testing::WithParamInterface<DispatchCase> {};

TEST_P(Dispatch, OnlyTheNamedAccountChanges) {
    const auto& c = GetParam();
    auto& controller = load();
    // Stops the case here if the start differs, since each expected text is a variation of this
    // one.
    ASSERT_EQ(state(controller), before);
    // Setup and the load may have left entries behind; clearing both makes the checks below speak
    // of this case's change alone.
    posted.clear();
    log.clear();
    c.change(*this);
    scheduler.runUntilIdle();
    // The name only has to be among those posted, because one case can post several:
    // UserEnabledAgain leaves the disabled notice in `posted` as well as the enabled one.
    EXPECT_NE(std::find(posted.begin(), posted.end(), std::string("com.velmora.") + c.notification),
              posted.end())
        << "the change did not post " << c.notification;
    EXPECT_EQ(state(controller), c.after);
    EXPECT_FALSE(log.contains("Notification not handled"));
    // Still in the order the insertion walk relies on.
    EXPECT_TRUE(controller.userOrderKnownForTesting() || c.after == before);
}

// Removal takes a GUID while the table works with short names. The user must exist at the time of
// the call, as the lookup result is dereferenced directly.
std::string guid(Notifications& t, const std::string& name) {
    return t.machine->userByName(name)->guid;
}

// Each entry runs on its own freshly set up fixture, so no case builds on another. The texts also
// fix where a new row goes: Cy and Dee land after Bea but before the guest, and Art lands before
// Team. When bea takes the full name Adam, her row turns into "Adam (bea)" while the existing Adam
// keeps the plain name.
const DispatchCase dispatchCases[] = {
    {"UserAdded", "UserWasAddedNotification", [](Notifications& t) { t.addToMachine("cy", "Cy", 504); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Cy [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Team | auto: zoe, adam, bea, cy, Guest | guest: login on, limit off"},
    {"AdministratorAdded", "UserAdminStatusDidChangeNotification",
     [](Notifications& t) { t.addToMachine("dee", "Dee", 505, true); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Dee [Admin, others], Guest User "
     "[Login only]"
     " | admins: zoe, dee | groups: Team | auto: zoe, adam, bea, dee, Guest | guest: login on, limit off"},
    {"UserDisabled", "UserWasDisabledNotification",
     [](Notifications& t) { t.changeUser("adam", [](UserData& u) { u.disabled = true; }); },
     "users: Zoe Admin [Admin, this], Bea [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Team | auto: zoe, bea, Guest | guest: login on, limit off"},
    {"UserEnabledAgain", "UserWasEnabledNotification",
     [](Notifications& t) {
         t.changeUser("adam", [](UserData& u) { u.disabled = true; });
         // Lets the disabling take the row out before the user is enabled again. With both edits
         // made in one go, the disabled notice would be handled while the directory already shows
         // adam enabled, and his return to the list would not be tested.
         t.scheduler.runUntilIdle();
         t.changeUser("adam", [](UserData& u) { u.disabled = false; });
     },
     before},
    {"UserRemoved", "UserWasRemovedNotification",
     [](Notifications& t) { t.machine->removeUser(guid(t, "bea")); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Team | auto: zoe, adam, Guest | guest: login on, limit off"},
    {"FullNameRepeatsAnother", "FullUserNameDidChangeNotification",
     [](Notifications& t) { t.changeUser("bea", [](UserData& u) { u.fullName = "Adam"; }); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Adam (bea) [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Team | auto: zoe, adam, bea, Guest | guest: login on, limit off"},
    {"ShortNameChanged", "UserNameDidChangeNotification",
     [](Notifications& t) { t.changeUser("bea", [](UserData& u) { u.name = "bee"; }); }, before},
    {"MadeAdministrator", "UserAdminStatusDidChangeNotification",
     [](Notifications& t) { t.setAdministrator("adam", true); },
     "users: Zoe Admin [Admin, this], Adam [Admin, others], Bea [Standard], Guest User [Login only]"
     " | admins: zoe, adam | groups: Team | auto: zoe, adam, bea, Guest | guest: login on, limit off"},
    {"NoLongerAdministrator", "UserAdminStatusDidChangeNotification",
     [](Notifications& t) { t.setAdministrator("zoe", false); },
     "users: Zoe Admin [Standard], Adam [Standard], Bea [Standard], Guest User [Login only]"
     " | admins:  | groups: Team | auto: zoe, adam, bea, Guest | guest: login on, limit off"},
    {"GroupAdded", "GroupWasAddedNotification",
     [](Notifications& t) {
         // The new group has to be inserted in order, not appended: "Art, Team" is expected
         // although Team was listed first.
         t.machine->addGroup(GroupData{"G-art", "art", "Art", 700, {"bea"}, {}});
     },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Art, Team | auto: zoe, adam, bea, Guest | guest: login on, limit off"},
    {"GroupRealNameChanged", "GroupRealNameDidChangeNotification",
     [](Notifications& t) { t.changeGroup("team", [](GroupData& g) { g.realName = "Dream Team"; }); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Dream Team | auto: zoe, adam, bea, Guest | guest: login on, limit off"},
    {"GroupShortNameChanged", "GroupNameDidChangeNotification",
     [](Notifications& t) { t.changeGroup("team", [](GroupData& g) { g.name = "squad"; }); }, before},
    {"GroupRemoved", "GroupWasRemovedNotification",
     [](Notifications& t) { t.machine->removeGroup(t.machine->groupByName("team")->guid); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Guest User [Login only]"
     " | admins: zoe | groups:  | auto: zoe, adam, bea, Guest | guest: login on, limit off"},
    {"GuestLoginTurnedOff", "kGuestUserStatusDidChangeNotification",
     [](Notifications& t) { t.changeUser("Guest", [](UserData& u) { u.disabled = true; }); },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Guest User [Off]"
     " | admins: zoe | groups: Team | auto: zoe, adam, bea, Guest | guest: login off, limit off"},
    {"GuestLimitedBySettingsEvenEmpty", "UserParentalControlsDidChange",
     [](Notifications&) {
         // The settings object is empty, yet the limit is expected to turn on: having settings at
         // all is what counts, not what they contain. Only the last word of the expected text
         // differs from `before`.
         guest_configuration::setFamilySettings(MachineBuilder::authorizationFor("zoe"),
                                                *UserRecord::findUserByID(201, false),
                                                nlohmann::json::object());
     },
     "users: Zoe Admin [Admin, this], Adam [Standard], Bea [Standard], Guest User [Login only]"
     " | admins: zoe | groups: Team | auto: zoe, adam, bea, Guest | guest: login on, limit on"},
    // No machine change stands for it: posted as the platform would.
    {"AuthenticationAuthorityIsDropped", "UserAuthenticationAuthorityDidChangeNotification",
     [](Notifications&) {
         // The uid belongs to adam, who is listed, so an unchanged text cannot be put down to an
         // unknown ID. The fixture's own observer sees this post too, which is how the check on
         // `posted` is met without a machine change.
         NotificationCenter::distributedCenter().post(
             {"com.velmora.UserAuthenticationAuthorityDidChangeNotification",
              NotificationUserInfo{{"uid", std::int64_t{502}}}});
     },
     before},
};

// The titles become part of the test names, so they must be unique and made of letters, digits or
// underscores only.
INSTANTIATE_TEST_SUITE_P(Notifications, Dispatch, ::testing::ValuesIn(dispatchCases),
                         [](const auto& test) { return std::string(test.param.title); });

TEST_F(Notifications, PicturesMembersAndTheCacheFollowTheirNotifications) {
    auto& c = load();
    auto& cache = AccountsCache::shared();
    // Taken before the changes and kept, so the checks below show that the notifications update
    // these very objects rather than replace them. The std::int64_t selects the lookup by ID; a
    // string selects the one by name.
    const auto adam = cache.user(std::int64_t{502});
    const auto team = cache.group(std::int64_t{600});
    ASSERT_TRUE(adam && team);
    // Without picture data of its own the user shows the controller's default picture, which gives
    // the later picture check a known start.
    EXPECT_EQ(adam->platformImage(), c.defaultUserPicture());

    changeUser("adam", [](UserData& u) { u.pictureData = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}; });
    changeGroup("team", [](GroupData& g) { g.members.push_back("zoe"); });
    scheduler.runUntilIdle();
    ASSERT_TRUE(adam->platformImage() && adam->platformImage()->source());
    // The eight bytes stored above, so the image comes from the new data and not from the default
    // picture.
    EXPECT_EQ(adam->platformImage()->source()->data().size(), 8u);
    // Two members from the fixture's machine plus zoe.
    EXPECT_EQ(team->userMembers.peek().size(), 3u);

    machine->removeUser(machine->userByName("adam")->guid);
    machine->removeGroup(machine->groupByName("team")->guid);
    scheduler.runUntilIdle();
    // The cache answers by ID and by name, and a removal has to clear both. A leftover name entry
    // would still hand out the removed user.
    EXPECT_FALSE(cache.user(std::int64_t{502}));
    EXPECT_FALSE(cache.user("adam"));
    EXPECT_FALSE(cache.group(std::int64_t{600}));
}

TEST_F(Notifications, UserAndGroupNotificationsWaitForTheirTaskGuestOnesActAtOnce) {
    auto& c = load();
    notifier.reset(); // from here the test delivers by hand, as the center calls the entry point
    changeUser("bea", [](UserData& u) { u.fullName = "Beatrice"; });
    const auto zoe = MachineBuilder::authorizationFor("zoe");
    // With the notifier gone these machine changes are silent; the controller learns of them only
    // through the three calls below.
    guest_configuration::setGuestLoginEnabled(zoe, false);
    guest_configuration::setFamilySettings(zoe, *UserRecord::findUserByID(201, false),
                                           nlohmann::json::object());

    // The user notice is delivered first on purpose: the guest ones after it take effect while it
    // is still waiting, which shows that they do not pass through the queue.
    c.accountDidChangeNotification(
        {"com.velmora.FullUserNameDidChangeNotification", NotificationUserInfo{{"uid", std::int64_t{503}}}});
    c.accountDidChangeNotification({"com.velmora.kGuestUserStatusDidChangeNotification", std::nullopt});
    c.accountDidChangeNotification({"com.velmora.UserParentalControlsDidChange", std::nullopt});
    EXPECT_FALSE(c.guestState.peek());
    EXPECT_TRUE(c.guestParentalControlState.peek());
    // Index 2 is bea, after zoe and adam.
    EXPECT_EQ(c.users.peek()[2]->displayName.peek(), "Bea") << "a user notification runs in its own task";
    EXPECT_FALSE(scheduler.idle());
    scheduler.runUntilIdle();
    EXPECT_EQ(c.users.peek()[2]->displayName.peek(), "Beatrice");
}

TEST_F(Notifications, WithoutItsIntegerKeyANotificationIsIgnored) {
    auto& c = load();
    notifier.reset();
    // adam really is gone from the directory, so accepting any of the notices below would drop his
    // row. Were he still there, the list would stay the same for another reason and the test would
    // prove nothing.
    machine->removeUser(machine->userByName("adam")->guid);
    const std::string removed = "com.velmora.UserWasRemovedNotification";
    // In turn: no user info, empty user info, the right number under the wrong key, and the right
    // key holding a string instead of an integer.
    const Notification ignored[] = {
        {removed, std::nullopt},
        {removed, NotificationUserInfo{}},
        {removed, NotificationUserInfo{{"gid", std::int64_t{502}}}},
        {removed, NotificationUserInfo{{"uid", std::string("502")}}},
    };
    log.clear();
    for (const auto& notification : ignored) {
        c.accountDidChangeNotification(notification);
        // Checked after each delivery and before the queue is drained: the payload is turned down
        // at the entry point, and no task is queued for it.
        EXPECT_TRUE(scheduler.idle()) << notification.description();
    }
    scheduler.runUntilIdle();
    EXPECT_EQ(state(c), before);
    // Such notices are dropped without a log line, unlike unknown names.
    EXPECT_EQ(log.joined(), "");

    // The counterpart: the same name with an integer uid is accepted and removes adam, so the
    // silence above was due to the payloads.
    c.accountDidChangeNotification({removed, NotificationUserInfo{{"uid", std::int64_t{502}}}});
    scheduler.runUntilIdle();
    EXPECT_EQ(joined(c.users.peek(), true), "zoe, bea, Guest");
}

TEST_F(Notifications, OtherNamesAreLoggedAndChangeNothing) {
    auto& c = load();
    log.clear();
    // Posted on the default center, not the distributed one. The log line expected below shows
    // that the controller listens there for this name but has no handler for it.
    NotificationCenter::defaultCenter().post(
        {std::string(newAdminUserFakeNotification), NotificationUserInfo{{"uid", std::int64_t{502}}}});
    scheduler.runUntilIdle();
    c.accountDidChangeNotification({"com.velmora.SomethingElse", std::nullopt});
    // The user info is part of the message when there is one; the next expectation shows the
    // message ending after the name when there is none.
    EXPECT_TRUE(log.contains(
        LogLevel::info,
        "Notification not handled: name = newAdminUserFakeNotification; userInfo = {uid = 502}."));
    EXPECT_TRUE(log.contains(LogLevel::info, "Notification not handled: name = com.velmora.SomethingElse."));
    EXPECT_TRUE(scheduler.idle());
    EXPECT_EQ(state(c), before);
}

// The dispatch table and the names observers register for come from one list:
// a name spelt differently in either would arrive here unhandled.
TEST_F(Notifications, EveryDirectoryNameIsHandled) {
    auto& c = load();
    notifier.reset();
    log.clear();
    // ID 999 belongs to no user or group, so a recognized name finds nothing to change. Both keys
    // are given because some names read "uid" and others "gid", and one payload then serves the
    // whole list.
    for (const auto name : accountChangeNotifications) {
        c.accountDidChangeNotification({std::string(name), NotificationUserInfo{{"uid", std::int64_t{999}},
                                                                                {"gid", std::int64_t{999}}}});
        // Inside the loop, so that a failure names the first notification that was not recognized.
        EXPECT_FALSE(log.contains("Notification not handled")) << name;
    }
    scheduler.runUntilIdle();
    EXPECT_EQ(state(c), before);
}

TEST_F(Notifications, ASpoofedRemovalOfAUserOrGroupThatStillExistsChangesNothing) {
    auto& c = load();
    auto& cache = AccountsCache::shared();
    const auto adam = cache.user(std::int64_t{502});
    c.selectedAccount = adam;
    // The user's ID moved: the directory still holds the entry under another one.
    changeUser("bea", [](UserData& u) { u.uid = 513; });
    scheduler.runUntilIdle();
    // Taken only after the change of bea's ID has been handled, so the comparison below covers the
    // five posts alone.
    const auto snapshot = state(c);

    auto& center = NotificationCenter::distributedCenter();
    // None of these posts matches the directory: adam exists and is enabled, 503 is the ID bea had
    // before the move, and 501 and the group 600 are still there. A handler that believed the
    // notice instead of looking the entry up would drop rows here.
    center.post({"com.velmora.UserWasRemovedNotification", NotificationUserInfo{{"uid", std::int64_t{502}}}});
    center.post(
        {"com.velmora.UserWasDisabledNotification", NotificationUserInfo{{"uid", std::int64_t{502}}}});
    center.post({"com.velmora.UserWasRemovedNotification", NotificationUserInfo{{"uid", std::int64_t{503}}}});
    center.post({"com.velmora.UserWasRemovedNotification", NotificationUserInfo{{"uid", std::int64_t{501}}}});
    center.post(
        {"com.velmora.GroupWasRemovedNotification", NotificationUserInfo{{"gid", std::int64_t{600}}}});
    scheduler.runUntilIdle();

    EXPECT_EQ(state(c), snapshot);
    // Compares pointers, so dropping adam and making a new model for him would fail even though
    // the lists would read the same.
    EXPECT_EQ(cache.user(std::int64_t{502}), adam);
    EXPECT_EQ(cache.user("adam"), adam);
    EXPECT_TRUE(cache.group(std::int64_t{600}));
    EXPECT_EQ(c.selectedAccount.peek(), adam);

    // A disabled notification for a user the directory really disabled is followed.
    changeUser("adam", [](UserData& u) { u.disabled = true; });
    scheduler.runUntilIdle();
    EXPECT_FALSE(c.selectedAccount.peek()) << "a removed selection closes the detail sheet";
    EXPECT_EQ(joined(c.users.peek(), true), "zoe, bea, Guest");
}

TEST_F(Notifications, RemovingTheSelectedGroupClosesTheDetailSheet) {
    auto& c = load();
    // Gives the test a second group, so that a removal can be announced which does not concern the
    // selected one.
    machine->addGroup(GroupData{"G-art", "art", "Art", 700, {"bea"}, {}});
    scheduler.runUntilIdle();
    const auto team = AccountsCache::shared().group(std::int64_t{600});
    c.selectedAccount = team;

    machine->removeGroup("G-art");
    scheduler.runUntilIdle();
    EXPECT_EQ(c.selectedAccount.peek(), team) << "another group's removal leaves the sheet open";

    machine->removeGroup(machine->groupByName("team")->guid);
    scheduler.runUntilIdle();
    EXPECT_FALSE(c.selectedAccount.peek());
    // Both groups are gone by now, so the list must be empty and not just lack the selected one.
    EXPECT_TRUE(c.groups.peek().empty());
}

TEST_F(Notifications, ARepeatedAdministratorNotificationListsTheAdministratorOnce) {
    auto& c = load();
    setAdministrator("adam", true);
    scheduler.runUntilIdle();
    // adam twice and zoe once, all of them administrators who are already listed. A handler that
    // appended without looking would give "zoe, adam, adam, adam, zoe".
    for (const std::int64_t uid : {502, 502, 501}) {
        NotificationCenter::distributedCenter().post(
            {"com.velmora.UserAdminStatusDidChangeNotification", NotificationUserInfo{{"uid", uid}}});
    }
    scheduler.runUntilIdle();
    EXPECT_EQ(joined(c.admins.peek(), true), "zoe, adam");

    setAdministrator("adam", false);
    scheduler.runUntilIdle();
    EXPECT_EQ(joined(c.admins.peek(), true), "zoe");
    // Index 1 is adam. Leaving the administrators list is not enough; the model's kind has to go
    // back as well.
    EXPECT_EQ(c.users.peek()[1]->kind(), Account::Kind::standard);
}

TEST_F(Notifications, TheDeleteButtonFollowsTheAdministratorsOfTheOpenSheet) {
    auto& c = load();
    c.selectedAccount = AccountsCache::shared().user(std::int64_t{502});
    // adam is promoted before zoe loses the role, so the machine has an administrator throughout.
    // Afterwards adam, whose sheet is open, is the only one, and the button must be off with the
    // explanation.
    setAdministrator("adam", true);
    setAdministrator("zoe", false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(c.deleteButtonEnabled.peek());
    EXPECT_EQ(c.deleteButtonHelp.peek(), "You cannot delete the only administrator on this computer.");

    // With dee as a second administrator adam can be deleted, and the help text has to empty along
    // with it. The selection was not touched, so the notification alone has to refresh the button.
    addToMachine("dee", "Dee", 505, true);
    scheduler.runUntilIdle();
    EXPECT_TRUE(c.deleteButtonEnabled.peek());
    EXPECT_EQ(c.deleteButtonHelp.peek(), "");

    c.selectedAccount = c.me.peek();
    // Selecting another account posts no notification, so the test asks for the new button state
    // itself.
    c.updateDeleteButton();
    EXPECT_FALSE(c.deleteButtonEnabled.peek()) << "the logged-in user cannot delete itself";
    // The help text belongs to the case of the only administrator; for the logged-in user the
    // button is off without one.
    EXPECT_EQ(c.deleteButtonHelp.peek(), "");
}

// Users and groups the cache cannot key by name: whatever brings them, none is
// listed, so no row is left that the notifications cannot reach.
TEST_F(Notifications, NamelessUsersAndGroupsAreNeverListed) {
    // Done before the load, so bea comes in through the first load while the user and group below
    // come in through notifications. Both routes have to leave nameless entries out.
    changeUser("bea", [](UserData& u) { u.name.reset(); });
    auto& c = load();
    UserData nameless;
    nameless.guid = "G-nameless";
    nameless.fullName = "No Name";
    nameless.uid = 505;
    machine->addUser(nameless);
    // The name is an empty string here, while the users have none at all; neither may be listed.
    machine->addGroup(GroupData{"G-unnamed", "", "Unnamed", 700, {"adam"}, {}});
    scheduler.runUntilIdle();
    for (const std::int64_t uid : {503, 505}) // a repeated notice lists nothing either
        NotificationCenter::distributedCenter().post(
            {"com.velmora.UserWasAddedNotification", NotificationUserInfo{{"uid", uid}}});
    NotificationCenter::distributedCenter().post(
        {"com.velmora.GroupWasAddedNotification", NotificationUserInfo{{"gid", std::int64_t{700}}}});
    scheduler.runUntilIdle();

    EXPECT_EQ(joined(c.users.peek(), true), "zoe, adam, Guest");
    EXPECT_EQ(joined(c.autoLoginUsers.peek(), true), "zoe, adam, Guest");
    EXPECT_EQ(joined(c.groups.peek(), false), "Team");
    for (const auto& user : c.users.peek()) {
        if (user == c.guest.peek())
            continue;
        // Each row must be the object the cache returns for its ID. Handlers find users through
        // the cache, so a row holding another object would no longer follow any change.
        EXPECT_EQ(AccountsCache::shared().user(user->userRecord()->userID()).get(), user.get())
            << user->unixName();
    }
}

// One administrator and an enabled guest, so the next user added is the first further one.
class AloneWithTheGuest : public NotifiedFixture {
protected:
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe", 501).guest(true).loggedIn("zoe");
    }
};

TEST_F(AloneWithTheGuest, TheFirstFurtherUserSwitchesFastUserSwitchingOnOnce) {
    load();
    EXPECT_FALSE(userMenuLoaded());
    // Unset is not the same as false here: the switch is expected to happen from the unset state,
    // and a stored false must be left alone further down.
    EXPECT_EQ(preferences::copyAppValue("MultipleSessionEnabled", preferences::anyApplication), std::nullopt);

    addToMachine("adam", "Adam", 502);
    scheduler.runUntilIdle();
    EXPECT_TRUE(userMenuLoaded());
    EXPECT_EQ(preferences::copyAppValue("MultipleSessionEnabled", preferences::anyApplication),
              preferences::Value(true));

    // Someone switches it off again; later users leave that alone.
    preferences::setAppValue("MultipleSessionEnabled", preferences::Value(false),
                             preferences::anyApplication);
    // Empties the menu extras, so a user menu loaded again by the next changes would show.
    machine->setSection(MenuExtrasSection{});
    addToMachine("bea", "Bea", 503);
    // A rename next to the addition, so that neither kind of notification turns the setting back
    // on.
    changeUser("adam", [](UserData& u) { u.fullName = "Adam A."; });
    scheduler.runUntilIdle();
    EXPECT_FALSE(userMenuLoaded());
    EXPECT_EQ(preferences::copyAppValue("MultipleSessionEnabled", preferences::anyApplication),
              preferences::Value(false));
}

class OnlyMe : public NotifiedFixture {
protected:
    // No guest is configured on this machine, in contrast to the fixture above.
    void build(MachineBuilder& builder) override { builder.admin("zoe", "Zoe", 501).loggedIn("zoe"); }
};

TEST_F(OnlyMe, ARecordlessGuestCountsAsTheGuest) {
    auto& c = load();
    // zoe and a guest row that is there although the machine has no record for it. If that row
    // counted as a user, adam would be the second further one and the menu would not be loaded.
    ASSERT_EQ(c.users.peek().size(), 2u);
    addToMachine("adam", "Adam", 502);
    scheduler.runUntilIdle();
    EXPECT_TRUE(userMenuLoaded());
}

} // namespace
