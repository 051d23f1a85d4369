/*
 * Checks what a first load of the accounts controller publishes: the order, names and filtering of
 * users and groups, the guest entry, the automatic-login list, and the work released when loading
 * ends. Machines are described through MachineBuilder or filled record by record, load() then
 * fills the controller, and the tests read its properties through peek(). The controllers and the
 * cache are reached through shared(), so a test that loads more than once calls reset() first and
 * puts its machine in place before load(). The last two tests queue requests before any data has
 * arrived, so they drive the scheduler themselves.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "accounts/ControllerFixture.h"
#include "platform/Preferences.h"

using namespace pane;
using pane::testing::ControllerFixture;
using pane::testing::MachineBuilder;
using Strings = std::vector<std::string>;

namespace {

class MixedMachine : public ControllerFixture {
protected:
    // The records are added in neither name nor ID order, with the guest in the middle, so a
    // correct list cannot come from insertion order alone. Each with() call alters the user added
    // just before it. sam and oli are expected in the user list but not among the automatic-login
    // users; hid and daemon are expected in neither.
    void build(MachineBuilder& b) override {
        b.user("user10", "user10", 510)
            .user("ann", "Ann Lee", 505)
            .admin("zoe", "Zoe", 501)
            .user("bea", "Bea", 503)
            .guest(true)
            .user("user2", "user2", 511)
            .user("alee", "Ann Lee", 506)
            .user("adam", "Adam", 502)
            .user("sam", "Sam Share", 520)
            .with([](UserData& u) { u.sharingOnly = true; })
            .user("oli", "Oli Online", 521)
            .with([](UserData& u) { u.onlineAccountLogin = true; })
            .user("hid", "Hidden", 522)
            .with([](UserData& u) { u.hidden = true; })
            .user("daemon", "Daemon", 400)
            .loggedIn("zoe");
    }
};

TEST_F(MixedMachine, LoggedInFirstGuestLastOthersByNameWithRepeatedNamesExtended) {
    auto& c = load();
    // zoe leads because she is logged in, not because of her name or ID. Digits compare as
    // numbers, so user2 precedes user10. Of the two Ann Lees, alee sorts before ann and keeps the
    // plain name, and ann, coming second, gets her short name appended.
    EXPECT_EQ(names(c.users.peek()), (Strings{"Zoe", "Adam", "Ann Lee", "Ann Lee (ann)", "Bea", "Oli Online",
                                              "Sam Share", "user2", "user10", "Guest User"}));
    EXPECT_EQ(shortNames(c.users.peek())[2], "alee"); // same display name: the short name decides
    EXPECT_EQ(c.me.peek()->unixName(), "zoe");
    EXPECT_EQ(c.guest.peek(), c.users.peek().back());
    EXPECT_EQ(shortNames(c.admins.peek()), (Strings{"zoe"}));
    // Me first, then the others who may log in automatically, then the enabled guest.
    EXPECT_EQ(shortNames(c.autoLoginUsers.peek()),
              (Strings{"zoe", "adam", "alee", "ann", "bea", "user2", "user10", "Guest"}));
    EXPECT_EQ(c.me.peek()->details.peek(), "Admin, this");
    EXPECT_TRUE(c.usersAreLoaded());
    EXPECT_TRUE(c.groupsAreLoaded());
    EXPECT_TRUE(c.userOrderKnownForTesting());

    auto& cache = AccountsCache::shared();
    // Index 3 is the second Ann Lee: zoe is 0, adam 1, alee 2, ann 3. The cache has to return the
    // same account that the list shows.
    EXPECT_EQ(cache.user("ann"), c.users.peek()[3]);
    // The explicit std::int64_t selects the lookup by user ID instead of the one by short name.
    EXPECT_EQ(cache.user(std::int64_t{501}), c.me.peek());
    EXPECT_FALSE(cache.user("Guest")); // the guest is not cached by name
    EXPECT_FALSE(cache.user("hid"));
    EXPECT_EQ(cache.groupID("hid"), 20); // every record's primary group, listed or not
    EXPECT_EQ(cache.groupID("daemon"), 20);
}

// Builds the expected list independently, by inserting the records one at a time in directory
// order, and compares the controller's list with it.
TEST_F(ControllerFixture, TheFirstLoadEqualsTheWalkInDirectoryOrder) {
    // Many users, few display names, shuffled directory order.
    const Strings pool{"Ann", "ann", "Bea", "user2", "user10", "Émile", "emile", "Zed", "Ann Lee"};
    // The seeds are fixed and traced so that a failing pass can be run again. std::shuffle may
    // order the records differently in another standard library, but the expectation is computed
    // from the same shuffled records, so it still fits.
    for (const unsigned seed : {7u, 1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        reset();
        std::mt19937 random(seed);
        auto many = std::make_shared<Machine>();
        many->setRootFolder(folder.path());
        std::vector<UserData> records;
        // With 80 users and nine display names, at least one name has nine or more holders, so the
        // tie on short names and the name suffix are exercised under every seed.
        for (int i = 0; i < 80; ++i) {
            UserData user;
            user.guid = "G" + std::to_string(i);
            // The index after the "x" keeps short names unique even if the random number repeats:
            // 42 drawn for i = 3 and i = 12 gives u42x3 and u42x12. Unique short names leave no
            // full tie in the ordering.
            user.name = "u" + std::to_string(random() % 1000) + "x" + std::to_string(i);
            user.fullName = pool[random() % pool.size()];
            // IDs run from 600 to 679, well above the 400 that the filter test treats as a system
            // ID, so no record drops out of the list.
            user.uid = 600 + i;
            records.push_back(user);
        }
        // Shuffling comes after the IDs are assigned, so directory order follows neither guid nor
        // uid. From here on records must not change, because index 40 names the logged-in user and
        // walked keeps pointers into the vector.
        std::shuffle(records.begin(), records.end(), random);
        for (const auto& user : records)
            many->addUser(user);
        many->setLoginName(*records[40].name);
        AccountAdministration::setMachine(many);
        auto& c = load();

        // The walk with the names as they were at insertion: full name, then short name.
        std::vector<const UserData*> walked;
        // True only if a sorts strictly after b: by full name first, and by short name when the
        // full names compare the same. Two entries equal in both give false, so a new one would
        // land behind the old one.
        auto after = [](const UserData& a, const UserData& b) {
            const auto byName = localizedStandardCompare(a.fullName, b.fullName);
            return byName == ComparisonResult::orderedDescending ||
                   (byName == ComparisonResult::orderedSame &&
                    localizedStandardCompare(*a.name, *b.name) == ComparisonResult::orderedDescending);
        };
        for (const auto& user : records) {
            // The logged-in user stands at the head of the list whatever the name, so this record
            // stays out of the walk and is put first in expected.
            if (user.guid == records[40].guid)
                continue;
            // Finds the first entry that sorts after the new user and inserts before it. With Ann
            // and Zed already placed, Bea goes in front of Zed; if nothing sorts after the user,
            // at is end() and the user is appended.
            auto at = std::find_if(walked.begin(), walked.end(),
                                   [&](const UserData* e) { return after(*e, user); });
            walked.insert(at, &user);
        }
        Strings expected{*records[40].name};
        for (const auto* user : walked)
            expected.push_back(*user->name);
        // No guest record was added to this machine, yet a guest entry still closes the list, and
        // its short name is empty.
        expected.push_back("");
        EXPECT_EQ(shortNames(c.users.peek()), expected);

        // From the second holder of a display name on, the short name follows.
        std::set<std::string> seen;
        for (const auto& user : c.users.peek()) {
            // The guest has no record here, so there is no full name to compare.
            if (user->kind() == Account::Kind::guest)
                continue;
            const auto full = user->userRecord()->fullName();
            // insert().second is true only for the first holder of a name, in list order. Since
            // the logged-in user comes first, that user keeps the plain name even when others with
            // the same name sort earlier. The set compares exact strings, so "Ann" and "ann" count
            // as different names and each has its own plain holder.
            EXPECT_EQ(user->displayName.peek(),
                      seen.insert(full).second ? full : full + " (" + user->unixName() + ")");
        }
    }
}

// Applies one change at a time to bea's record and checks whether she is still listed.
TEST_F(ControllerFixture, VisibilityFilters) {
    struct Case {
        const char* what;
        std::function<void(UserData&)> change;
        bool hidesSystemUsers;
        bool listed;
    };
    // A system ID hides a user only while system users are hidden, as the two cases with ID 400
    // show. A sharing-only user must also have a full name and an ID above 500: the case with
    // exactly 500 is not listed.
    const std::vector<Case> cases{
        {"plain user", [](UserData&) {}, true, true},
        {"hidden", [](UserData& u) { u.hidden = true; }, true, false},
        {"system ID", [](UserData& u) { u.uid = 400; }, true, false},
        {"system ID shown when not hidden", [](UserData& u) { u.uid = 400; }, false, true},
        {"sharing only", [](UserData& u) { u.sharingOnly = true; }, true, true},
        {"sharing only, ID 400", [](UserData& u) { u.sharingOnly = true, u.uid = 400; }, true, false},
        {"sharing only, ID 500", [](UserData& u) { u.sharingOnly = true, u.uid = 500; }, true, false},
        {"sharing only, no full name", [](UserData& u) { u.sharingOnly = true, u.fullName.clear(); }, true,
         false},
        {"sharing only, hidden", [](UserData& u) { u.sharingOnly = true, u.hidden = true; }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        // The dereference copies the record, so nothing reaches the machine until updateUser(),
        // and original keeps the state to put back.
        auto data = *machine->userByName("bea");
        auto original = data;
        c.change(data);
        // An update that was refused would leave bea unchanged, and the case would then judge the
        // wrong record, so the test stops here.
        ASSERT_TRUE(machine->updateUser(data));
        machine->setHidesSystemUsers(c.hidesSystemUsers);
        auto& controller = load();
        const auto listed = shortNames(controller.users.peek());
        // Comparing the count with 1 instead of testing for presence also catches a user who is
        // listed twice.
        EXPECT_EQ(std::count(listed.begin(), listed.end(), "bea"), c.listed ? 1 : 0);
        // Both the record and the system-user setting are put back, so that the next case differs
        // from the ordinary machine only by its own change.
        machine->updateUser(original);
        machine->setHidesSystemUsers(true);
    }
}

// Two administrators with HideAdminUsers switched on: max has to vanish from the users and the
// administrators, while zoe stays because she is logged in.
class HiddenAdmins : public ControllerFixture {
protected:
    void build(MachineBuilder& b) override {
        b.admin("zoe", "Zoe", 501).admin("max", "Max", 502).user("adam", "Adam", 503);
        b.loggedIn("zoe").preference("com.velmora.vestrane", "HideAdminUsers", true);
    }
};

TEST_F(HiddenAdmins, OnlyTheLoggedInAdministratorIsListed) {
    auto& c = load();
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"zoe", "adam", ""}));
    EXPECT_EQ(c.users.peek().back(), c.guest.peek()); // a guest without a record
    EXPECT_EQ(shortNames(c.admins.peek()), (Strings{"zoe"}));
}

class Groups : public ControllerFixture {
protected:
    // Each group meets one rule. "ann" has ann as its single member and is her primary group;
    // "ben" is a primary group too but has two members, so it stays. alpha has no full name and is
    // shown by its short name, and team10 is added before team2 although both are called Team.
    void build(MachineBuilder& b) override {
        b.user("ann", "Ann", 501)
            .with([](UserData& u) { u.gid = 501; })
            .user("ben", "Ben", 502)
            .with([](UserData& u) { u.gid = 502; })
            .group("staff", "Staff", 20, {"ann"})
            .group("ann", "Ann's group", 501, {"ann"})
            .group("ben", "Ben's group", 502, {"ben", "ann"})
            .group("com.velmora.access_x", "Access", 600)
            .group("team10", "Team", 610)
            .group("team2", "Team", 611)
            .group("alpha", "", 612)
            .loggedIn("ann");
    }
};

TEST_F(Groups, FilterOrderAndRepeatedNames) {
    for (const bool showAll : {false, true}) {
        SCOPED_TRACE(showAll);
        reset();
        // Set after reset() and before load(), so the value is in place when the groups are
        // filtered.
        preferences::setAppValue("com.velmora.preferences.accounts._showallgroups", showAll,
                                 preferences::currentApplication);
        auto& c = load();
        // "ann" is ann's own group (one member, her primary group): hidden either way.
        const Strings expected = showAll ? Strings{"Access", "Administrators", "alpha",        "Ben's group",
                                                   "Staff",  "Team",           "Team (team10)"}
                                         : Strings{"alpha", "Ben's group", "Team", "Team (team10)"};
        EXPECT_EQ(names(c.groups.peek()), expected);
        EXPECT_EQ(shortNames(c.groups.peek()).back(), "team10"); // team2 before team10
        // team2 is second to last in both lists: index 5 of seven with all groups shown, index 2
        // of four without.
        EXPECT_EQ(AccountsCache::shared().group("team2"), c.groups.peek()[c.groups.peek().size() - 2]);
    }
}

// A guest account is present in the list whether or not the machine has a guest record; only an
// enabled record gets it offered for automatic login.
TEST_F(ControllerFixture, GuestModelAndAutomaticLoginByGuestRecord) {
    struct Case {
        const char* what;
        std::optional<bool> guestEnabled; // none: no guest record
        bool guestOffered;
    };
    for (const auto& c : std::vector<Case>{
             {"no record", std::nullopt, false}, {"disabled", false, false}, {"enabled", true, true}}) {
        SCOPED_TRACE(c.what);
        reset();
        // Each case has its own root folder, named after the case, so files of one machine cannot
        // show up in the next.
        MachineBuilder b(folder.path() / c.what);
        b.admin("zoe", "Zoe", 501).user("adam", "Adam", 502).loggedIn("zoe");
        // With no value, guest() is not called at all, which differs from guest(false): that one
        // creates a disabled record.
        if (c.guestEnabled)
            b.guest(*c.guestEnabled);
        machine = b.build();
        AccountAdministration::setMachine(machine);
        auto& controller = load();
        const auto& guest = controller.guest.peek();
        ASSERT_TRUE(guest);
        EXPECT_EQ(guest->kind(), Account::Kind::guest);
        EXPECT_EQ(static_cast<bool>(guest->record()), c.guestEnabled.has_value());
        EXPECT_EQ(controller.users.peek().back(), guest);
        EXPECT_EQ(guest->displayName.peek(), "Guest User");
        const auto& offered = controller.autoLoginUsers.peek();
        EXPECT_EQ(std::find(offered.begin(), offered.end(), guest) != offered.end(), c.guestOffered);
    }
}

// Being logged in outranks the hidden flag, for the user list and for the administrators alike.
TEST_F(ControllerFixture, TheLoggedInUserIsListedEvenWhenTheFilterHidesIt) {
    auto data = *machine->userByName("zoe");
    data.hidden = true;
    machine->updateUser(data);
    auto& c = load();
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"zoe", "adam", "bea", "Guest"}));
    EXPECT_EQ(shortNames(c.admins.peek()), (Strings{"zoe"}));
    EXPECT_EQ(c.me.peek()->details.peek(), "Admin, this");
}

TEST_F(ControllerFixture, WithoutALoggedInUserRecordTheRestIsStillListed) {
    machine->setLoginName("nobody");
    auto& c = load();
    EXPECT_FALSE(c.me.peek());
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not find the current user."));
    EXPECT_TRUE(log.contains(LogLevel::error, "Me record is nil. This should never happen."));
    // With nobody recognised as logged in, zoe loses her place at the head and falls back into
    // name order.
    EXPECT_EQ(shortNames(c.users.peek()), (Strings{"adam", "bea", "zoe", "Guest"}));
    EXPECT_EQ(shortNames(c.autoLoginUsers.peek()),
              (Strings{"bea", "zoe", "Guest"})); // the first entry is skipped
}

TEST_F(ControllerFixture, LoadedFlagsReleaseRevealTasksAndTheAutoLoginValidation) {
    // Takes the controller without load(), so the validation and both requests below are made
    // before any account is known and have to wait.
    auto& c = AccountsController::shared();
    LoginController::shared().validateAutoLogin();
    using Type = AccountsController::RevealTask::TaskType;
    c.schedule(std::make_shared<AccountsController::RevealTask>(Type::showInfo, "adam", std::nullopt));
    c.schedule(
        std::make_shared<AccountsController::RevealTask>(Type::changePassword, std::nullopt, std::nullopt));
    EXPECT_EQ(c.pendingRevealTasksForTesting().size(), 2u);
    scheduler.runUntilIdle();
    EXPECT_TRUE(c.usersAreLoaded() && c.groupsAreLoaded());
    EXPECT_TRUE(c.pendingRevealTasksForTesting().empty());
    // The password request ran after the users, the show request after the groups.
    EXPECT_EQ(c.selectedAccount.peek()->unixName(), "adam");
    scheduler.advance(0.2);
    EXPECT_TRUE(log.contains(LogLevel::notice, "Show password is nil."));
    auto& login = LoginController::shared();
    EXPECT_TRUE(login.accountsLoaded);
    EXPECT_TRUE(login.loaded);
    // One request made before loading leads to one validation, not one for each half that
    // finishes.
    EXPECT_EQ(login.validationCount, 1);
}

// One queued item at a time: what each half of the first load releases, and when.
TEST_F(ControllerFixture, EachHalfReleasesWhatWaitsForItAndTheLoginControllerOnlyBoth) {
    auto& c = AccountsController::shared();
    auto& login = LoginController::shared();
    login.validateAutoLogin();
    using Type = AccountsController::RevealTask::TaskType;
    // Kept in a variable so that the pending list can later be compared with this very task.
    const auto showInfo =
        std::make_shared<AccountsController::RevealTask>(Type::showInfo, "adam", std::nullopt);
    c.schedule(showInfo);
    c.schedule(
        std::make_shared<AccountsController::RevealTask>(Type::changePassword, std::nullopt, std::nullopt));

    bool sawBetweenHalves = false;
    // The body runs before the first queued item and again after each one, including the last, so
    // no state between two items goes unchecked. Until the users arrive both tasks wait; with
    // users but no groups only showInfo does. Once both are there, the pending list is checked
    // after the loop.
    do {
        SCOPED_TRACE(::testing::Message()
                     << "users " << c.usersAreLoaded() << ", groups " << c.groupsAreLoaded());
        const bool both = c.usersAreLoaded() && c.groupsAreLoaded();
        EXPECT_EQ(login.accountsLoaded, both);
        if (!both) {
            EXPECT_EQ(login.validationCount, 0) << "the validation waits for both halves";
        }
        if (!c.usersAreLoaded()) {
            EXPECT_EQ(c.pendingRevealTasksForTesting().size(), 2u);
        } else if (!c.groupsAreLoaded()) {
            // The password link needs only the users: it is on its way already.
            sawBetweenHalves = true;
            EXPECT_EQ(c.pendingRevealTasksForTesting(),
                      std::vector<AccountsController::RevealTaskRef>{showInfo});
        }
    } while (scheduler.runNext());
    // Without this check the test would also pass if both halves finished within a single queued
    // item, and the state in between would never have been tested.
    EXPECT_TRUE(sawBetweenHalves);
    EXPECT_TRUE(c.pendingRevealTasksForTesting().empty());
    EXPECT_TRUE(login.accountsLoaded && login.loaded);
    EXPECT_EQ(login.validationCount, 1);
}

} // namespace
