/*
 * Drives the guest controls of the accounts controller and compares what its toggles show with
 * what the machine and its journal hold. A typical test loads the controller, calls a setter and
 * reads both sides at once, before the scheduler delivers the directory's notifications. Writes
 * need the administrator's authorization held during setup, and a refused or failed write must
 * leave toggle and machine in agreement. Listeners on the machine run inside the platform call,
 * which lets tests observe, break or reverse a change. Profile locks may come before or after the
 * load.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "accounts/NotifiedFixture.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/SystemServices.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::NotifiedFixture;

namespace {

class Guest : public NotifiedFixture {
protected:
    // Returns a snapshot copied from the machine, not from the controller, so call it again after
    // each change. It is empty when no user carries the guest flag.
    std::optional<UserData> guestData() const {
        for (const auto& user : machine->users()) {
            if (user.guest)
                return user;
        }
        return std::nullopt;
    }
    // Dereferences the record with id 201, so the machine must have a guest account. An empty
    // result means that no family settings are stored.
    std::optional<guest_configuration::FamilySettings> guestSettings() const {
        return guest_configuration::familySettings(*UserRecord::findUserByID(201, false));
    }
    // Counts the machine's section changes (guest access and family settings live there).
    int sectionChanges() const { return sectionChanges_; }
    void SetUp() override {
        NotifiedFixture::SetUp();
        // The detail sheet authenticates an administrator before each toggle.
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
        listener_ = machine->addChangeListener([this](const MachineChange& change) {
            if (change.kind == MachineChange::Kind::sectionChanged)
                ++sectionChanges_;
        });
    }
    void TearDown() override {
        // The listener captures this fixture, so it has to go while both the fixture and the
        // machine still exist.
        machine->removeChangeListener(listener_);
        NotifiedFixture::TearDown();
    }

private:
    int listener_ = 0;
    int sectionChanges_ = 0;
};

TEST_F(Guest, LoginTogglesOffAndOnWithTheSuddenTerminationSwitchRestored) {
    auto& c = load();
    const auto guest = c.guest.peek();
    ASSERT_TRUE(c.guestState.peek());
    ASSERT_TRUE(sudden_termination::enabled());
    // Whether the process could be ended suddenly while the platform changed the record.
    std::vector<bool> suddenTerminationDuringChanges;
    // The listener is called in the middle of the change, so it records the switch as it stands
    // inside the platform call. Reading it after the setter returns would only show the restored
    // value.
    const int watch = machine->addChangeListener([&](const MachineChange&) {
        suddenTerminationDuringChanges.push_back(sudden_termination::enabled());
    });

    c.setGuestEnabled(false);
    EXPECT_TRUE(guestData()->disabled);
    EXPECT_FALSE(c.guestState.peek());
    EXPECT_EQ(guest->details.peek(), "Off");
    EXPECT_TRUE(sudden_termination::enabled());

    c.setGuestEnabled(true);
    EXPECT_FALSE(guestData()->disabled);
    EXPECT_TRUE(c.guestState.peek());
    EXPECT_EQ(guest->details.peek(), "Login only");
    scheduler.runUntilIdle(); // the guest-status notification agrees
    EXPECT_TRUE(c.guestState.peek());
    EXPECT_EQ(c.users.peek().back(), guest);
    EXPECT_TRUE(sudden_termination::enabled());
    // The listener refers to a local vector, so it must not outlive this test.
    machine->removeChangeListener(watch);
    // Two entries mean one change for each toggle, and both were made with sudden termination off.
    EXPECT_EQ(suddenTerminationDuringChanges, (std::vector<bool>{false, false}));
}

// A listener that throws stands in for a platform call that fails halfway. The switch must come
// back on that path too, and the failure is left in the journal.
TEST_F(Guest, TheSuddenTerminationSwitchIsRestoredWhenThePlatformCallFails) {
    auto& c = load();
    // Starts as true, so the check below also fails if the listener is never called.
    bool enabledDuringTheCall = true;
    const int failing = machine->addChangeListener([&](const MachineChange&) {
        enabledDuringTheCall = sudden_termination::enabled();
        throw std::runtime_error("busy");
    });
    // The write service answers the failure; nothing is thrown at the controller.
    EXPECT_NO_THROW(c.setGuestEnabled(false));
    machine->removeChangeListener(failing);
    EXPECT_FALSE(enabledDuringTheCall);
    EXPECT_TRUE(sudden_termination::enabled());
    EXPECT_FALSE(machine->journal().last()->succeeded());
}

// Expects exactly one journal entry for each toggle, in the order of the calls. Clearing the limit
// is journalled under the same operation as setting it and differs only in its target.
TEST_F(Guest, TheTogglesWriteThroughTheDirectoryServiceAsTheAuthenticatedAdministrator) {
    auto& c = load();
    c.setGuestEnabled(false);
    c.setGuestParentalControls(true);
    c.setGuestParentalControls(false);
    struct Expected {
        const char* operation;
        const char* target;
    };
    const std::vector<Expected> expected{{"setGuestLoginEnabled", "Guest (201): off"},
                                         {"setFamilySettings", "Guest (201): set"},
                                         {"setFamilySettings", "Guest (201): cleared"}};
    const auto entries = machine->journal().entries();
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].who, "zoe");
        EXPECT_EQ(entries[i].operation, expected[i].operation);
        EXPECT_EQ(entries[i].target, expected[i].target);
        EXPECT_EQ(entries[i].result(), "ok");
    }
}

// The credentials go after the load, so the controller has its data but may not write. Refused
// attempts are journalled as well, which is why two failed entries are expected although nothing
// changed.
TEST_F(Guest, WithoutAnAuthenticatedAdministratorTheTogglesChangeNothing) {
    auto& c = load();
    AuthenticationConfiguration::destroyCredentials();
    c.setGuestEnabled(false);
    c.setGuestParentalControls(true);
    EXPECT_FALSE(guestData()->disabled);
    EXPECT_EQ(guestSettings(), std::nullopt);
    // The toggles show the platform's state, which stayed.
    EXPECT_TRUE(c.guestState.peek());
    EXPECT_FALSE(c.guestParentalControlState.peek());
    const auto entries = machine->journal().entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& entry : entries) {
        // This has to stop the test on a successful entry, because the next line dereferences the
        // error.
        ASSERT_FALSE(entry.succeeded()) << entry.operation;
        EXPECT_EQ(entry.error->code, authorization_status::denied);
    }
}

TEST_F(Guest, AGuestChangeThatCannotBeSavedLeavesTheGuestAndTheToggleAsTheyWere) {
    auto& c = load();
    // Giving the machine a file makes its changes go through a save, which the hook then fails.
    machine->setFile(folder / "machine.json");
    Machine::setSaveHookForTesting(
        [](const std::filesystem::path&) { throw std::runtime_error("disk full"); });
    c.setGuestEnabled(false);
    c.setGuestParentalControls(true);
    // The hook is static and would go on failing saves in later tests if it stayed set.
    Machine::setSaveHookForTesting(nullptr);
    EXPECT_FALSE(guestData()->disabled);
    EXPECT_EQ(guestSettings(), std::nullopt);
    EXPECT_TRUE(c.guestState.peek());
    EXPECT_FALSE(c.guestParentalControlState.peek());
    EXPECT_EQ(c.guest.peek()->details.peek(), "Login only");
    EXPECT_FALSE(std::filesystem::exists(folder / "machine.json"));
    for (const auto& entry : machine->journal().entries())
        EXPECT_EQ(entry.error->code, directory_status::saveFailed) << entry.operation;
}

class NoGuestAccount : public Guest {
protected:
    // Replaces the inherited machine without calling the base version, so that there is no guest
    // account.
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe", 501).user("adam", "Adam", 502).loggedIn("zoe");
    }
};

// The controller shows a guest row even without an account behind it. Turning login on must give
// that same object its record and not add a second row, so the pointer taken before the change is
// compared again at the end.
TEST_F(NoGuestAccount, TurningGuestLoginOnMakesTheAccountAndGivesTheModelItsRecord) {
    auto& c = load();
    const auto guest = c.guest.peek();
    ASSERT_TRUE(guest && !guest->userRecord());
    EXPECT_EQ(guest->details.peek(), "Off");

    c.setGuestEnabled(false);
    EXPECT_FALSE(guestData()) << "turning it off without an account changes nothing";
    EXPECT_FALSE(c.guestState.peek());

    c.setGuestEnabled(true);
    ASSERT_TRUE(guestData());
    EXPECT_FALSE(guestData()->disabled);
    ASSERT_TRUE(guest->userRecord());
    EXPECT_EQ(guest->userRecord()->generatedUID(), guestData()->guid);
    EXPECT_TRUE(c.guestState.peek());
    EXPECT_EQ(guest->details.peek(), "Login only");
    EXPECT_TRUE(sudden_termination::enabled());

    // The directory's added-user and guest notifications list no second guest.
    scheduler.runUntilIdle();
    EXPECT_EQ(state(c), "users: Zoe [Admin, this], Adam [Standard], Guest User [Login only] | admins: zoe"
                        " | groups:  | auto: zoe, adam | guest: login on, limit off");
    EXPECT_EQ(c.users.peek().back(), guest);
    EXPECT_TRUE(c.userOrderKnownForTesting());

    // Made and switched on through the write service, as the administrator.
    std::vector<std::string> journalled;
    for (const auto& entry : machine->journal().entries())
        journalled.push_back(entry.who + " " + entry.operation + " " + entry.target + " " + entry.result());
    // The earlier attempt to turn login off left no entry. Turning it on takes two writes, first
    // the account and then its login.
    EXPECT_EQ(journalled, (std::vector<std::string>{"zoe createGuestAccount Guest ok",
                                                    "zoe setGuestLoginEnabled Guest (201): on ok"}));
}

TEST_F(Guest, TheAdultWebsiteLimitSetsDefaultsAndClearsThemEntirely) {
    auto& c = load();
    const auto guest = c.guest.peek();
    c.setGuestParentalControls(true);
    EXPECT_EQ(guestSettings(), guest_configuration::defaultFamilySettings());
    EXPECT_TRUE(c.guestParentalControlState.peek());

    c.setGuestParentalControls(false);
    EXPECT_EQ(guestSettings(), std::nullopt) << "no settings, not an empty set";
    EXPECT_FALSE(c.guestParentalControlState.peek());
    // The limit does not show in the details text, which names only login and sharing.
    EXPECT_EQ(guest->details.peek(), "Login only");
}

TEST_F(Guest, SharedFolderAccessIsReadBackAndAnUnchangedValueCallsNothing) {
    auto& c = load();
    const auto guest = c.guest.peek();
    ASSERT_FALSE(c.guestKWRState.peek());
    const int before = sectionChanges();
    c.setGuestKWRAccess(false);
    EXPECT_EQ(sectionChanges(), before);

    c.setGuestKWRAccess(true);
    EXPECT_TRUE(c.guestKWRState.peek());
    EXPECT_TRUE(file_sharing::guestAccessEnabled("smb"));
    EXPECT_EQ(guest->details.peek(), "Login, Sharing");

    // A platform that refuses the change: the toggle shows the old state.
    bool refusing = false;
    // Puts access back on as soon as it is turned off. That write reports a section change of its
    // own, so the refusing flag makes the nested call return at once; without it the listener
    // would call itself again. The controller then reads back true and has to show that, not the
    // value it asked for.
    const int refuse = machine->addChangeListener([&](const MachineChange& change) {
        if (change.kind != MachineChange::Kind::sectionChanged || refusing)
            return;
        refusing = true;
        file_sharing::setGuestAccessEnabled("smb", true);
        refusing = false;
    });
    c.setGuestKWRAccess(false);
    machine->removeChangeListener(refuse);
    EXPECT_TRUE(c.guestKWRState.peek());
    EXPECT_EQ(guest->details.peek(), "Login, Sharing");
}

// The lock forces the value false, but the toggle still ends up true, because the platform's own
// state is read afterwards and the lock does not change it.
TEST_F(Guest, AProfileLockIsAppliedWhenItComesAfterTheLoad) {
    auto& c = load();
    c.applyManagedGuestState(true, false);
    EXPECT_TRUE(c.guestManaged.peek());
    // The forced value shows, then the platform's own state is read again.
    EXPECT_TRUE(c.guestState.peek());
    EXPECT_EQ(c.guestToggleHelp.peek(), std::nullopt);

    c.applyManagedGuestState(false, std::nullopt);
    EXPECT_FALSE(c.guestManaged.peek());
}

TEST_F(Guest, AProfileLockThatComesBeforeTheUsersAreLoadedIsKeptForThem) {
    auto& c = AccountsController::shared(); // the load has not run yet
    c.applyManagedGuestState(true, true);
    // Before the load the lock is only stored, so nothing shows yet.
    EXPECT_FALSE(c.guestManaged.peek());

    bool lockedWithTheUsers = false;
    // Looks at the load state at the moment the lock appears, since after runUntilIdle both halves
    // are loaded and the order could no longer be seen.
    auto watch =
        c.guestManaged.subscribe([&] { lockedWithTheUsers = c.usersAreLoaded() && !c.groupsAreLoaded(); });
    scheduler.runUntilIdle();
    EXPECT_TRUE(c.guestManaged.peek());
    EXPECT_TRUE(lockedWithTheUsers) << "applied at the end of the user half of the load";
    EXPECT_TRUE(c.guestState.peek());

    // Applied once: a later unlock is not undone by the kept one.
    c.applyManagedGuestState(false, std::nullopt);
    EXPECT_FALSE(c.guestManaged.peek());
}

class GuestLoggedIn : public Guest {
protected:
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe", 501).guest(true).loggedIn("Guest");
    }
};

// The help appears because the guest is the logged-in user. Either lock hides it, the one on the
// guest or the one on creating local users, and lifting the guest lock brings it back.
TEST_F(GuestLoggedIn, TheHelpSaysTheGuestCannotBeDisabledUnlessAProfileLocksIt) {
    auto& c = load();
    ASSERT_EQ(c.me.peek(), c.guest.peek());
    EXPECT_EQ(c.guestToggleHelp.peek(), StyledText{"You cannot disable guest user."});

    c.applyManagedGuestState(true, std::nullopt);
    EXPECT_EQ(c.guestToggleHelp.peek(), std::nullopt);
    c.applyManagedGuestState(false, std::nullopt);
    EXPECT_EQ(c.guestToggleHelp.peek(), StyledText{"You cannot disable guest user."});

    c.setCreateLocalUserManaged(true, false);
    EXPECT_EQ(c.guestToggleHelp.peek(), std::nullopt);
}

// All four combinations run on one controller, so the order matters: the first case locks, and the
// second, forced but allowed, must remove both the lock and its help text.
TEST_F(Guest, CreatingLocalUsersIsLockedOnlyWhenForcedAndNotAllowed) {
    struct Case {
        bool forced, allowed, locked;
    };
    auto& c = load();
    for (const auto& test : {Case{true, false, true}, Case{true, true, false}, Case{false, false, false},
                             Case{false, true, false}}) {
        c.setCreateLocalUserManaged(test.forced, test.allowed);
        EXPECT_EQ(c.createLocalUserManaged.peek(), test.locked) << test.forced << test.allowed;
        EXPECT_EQ(c.createLocalUserHelp.peek(),
                  test.locked ? "This setting has been configured by a profile." : "")
            << test.forced << test.allowed;
    }
}

// Unlike the guest lock, this one shows before the load. The load must neither reset it nor bring
// up the help for the logged-in guest.
TEST_F(GuestLoggedIn, TheCreationLockIsStoredBeforeTheLoadAndHidesTheGuestHelp) {
    auto& c = AccountsController::shared();
    c.setCreateLocalUserManaged(true, false);
    EXPECT_TRUE(c.createLocalUserManaged.peek());
    scheduler.runUntilIdle();
    EXPECT_TRUE(c.createLocalUserManaged.peek());
    EXPECT_EQ(c.guestToggleHelp.peek(), std::nullopt);
}

} // namespace
