// The selection: what the detail sheet binds to, recomputed on every assignment.

#include <functional>

#include "accounts/ControllerFixture.h"
#include "foundation/Localized.h"
#include "platform/Preferences.h"
#include "platform/SystemBeep.h"
#include "single-sign-on/SSOController.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Runs on the usual machine of the fixture until restart() puts a builder in machineFor, which
// lets one test go through several machines.
class Selection : public ControllerFixture {
protected:
    void build(MachineBuilder& builder) override {
        if (machineFor)
            machineFor(builder);
        else
            ControllerFixture::build(builder);
    }
    // Starts again on the machine `make` builds, loaded.
    AccountsController& restart(std::function<void(MachineBuilder&)> make) {
        // Ends the current machine and starts another within the same test. The builder is stored
        // between the two calls so that SetUp() already finds it. GoogleTest's own TearDown() then
        // closes the last machine, which keeps the calls paired. References and accounts taken
        // before a restart belong to the old controller and must be fetched again.
        TearDown();
        machineFor = std::move(make);
        SetUp();
        return load();
    }
    // Looks in the list of the current controller, so it has to run after loading. A missing name
    // is reported with ADD_FAILURE because the ASSERT macros cannot be used in a function that
    // returns a value.
    std::shared_ptr<User> user(const std::string& shortName) {
        for (const auto& candidate : AccountsController::shared().users.peek())
            if (candidate->unixName() == shortName)
                return candidate;
        ADD_FAILURE() << "no user " << shortName;
        return nullptr;
    }
    // Nests a new group holding `member` in the admin group.
    void nestInAdminGroup(const std::string& member) {
        GroupData nested;
        nested.guid = "G-operators";
        nested.name = "operators";
        nested.gid = 700;
        // Members are given by short name, whereas nestedGroups below takes the guid of the group.
        nested.members = {member};
        machine->addGroup(nested);
        auto admin = machine->groupByName(Machine::adminGroupName);
        admin->nestedGroups.push_back(nested.guid);
        machine->updateGroup(*admin);
    }

    std::function<void(MachineBuilder&)> machineFor;
};

// One machine, the account selected on it, and the state of both buttons with their help texts. An
// empty help text is an expectation too: the deletion of the logged-in user is locked without a
// reason being shown.
struct ToggleCase {
    std::string what;
    std::function<void(MachineBuilder&)> machine;
    std::string selected;
    bool toggleEnabled;
    std::string toggleHelp;
    bool deleteEnabled;
    std::string deleteHelp;
};

const std::string yourself = "You cannot remove yourself from administrators.";
const std::string onlyAdmin = "You cannot remove the only administrator on this computer.";
const std::string onlyAdminDelete = "You cannot delete the only administrator on this computer.";
const std::string throughGroup = "This user belongs to a group with administrator privileges. For more "
                                 "information, contact your network administrator.";

} // namespace

// The reasons differ between the buttons. Being logged in locks an administrator's toggle with a
// text and the delete button without one, while a logged-in standard user keeps the toggle. The
// only administrator is locked on both, each with its own text, whether or not somebody else is
// logged in.
TEST_F(Selection, TheAdministratorToggleAndTheDeleteButtonFollowTheirRules) {
    const std::vector<ToggleCase> cases{
        {"the logged-in administrator",
         [](MachineBuilder& b) { b.admin("zoe", "Zoe", 501).admin("yan", "Yan", 502).loggedIn("zoe"); },
         "zoe", false, yourself, false, ""},
        {"the logged-in standard user",
         [](MachineBuilder& b) { b.admin("zoe", "Zoe", 501).user("adam", "Adam", 502).loggedIn("adam"); },
         "adam", true, "", false, ""},
        {"the only administrator, another user logged in",
         [](MachineBuilder& b) { b.admin("zoe", "Zoe", 501).user("adam", "Adam", 502).loggedIn("adam"); },
         "zoe", false, onlyAdmin, false, onlyAdminDelete},
        {"the only administrator, nobody logged in",
         [](MachineBuilder& b) { b.admin("zoe", "Zoe", 501).user("adam", "Adam", 502); }, "zoe", false,
         onlyAdmin, false, onlyAdminDelete},
        {"an administrator named Admin among two",
         [](MachineBuilder& b) {
             // Zoe is here so that the rule for an only administrator cannot be what locks the
             // toggle. The name does it, and it leaves deletion allowed.
             b.admin("zoe", "Zoe", 501)
                 .admin("Admin", "Admin", 503)
                 .user("adam", "Adam", 502)
                 .loggedIn("adam");
         },
         "Admin", false, "You cannot remove the user “Admin” from administrators.", true, ""},
        {"two direct administrators, neither logged in",
         [](MachineBuilder& b) {
             b.admin("zoe", "Zoe", 501).admin("yan", "Yan", 503).user("adam", "Adam", 502).loggedIn("adam");
         },
         "yan", true, "", true, ""},
        {"a standard user",
         [](MachineBuilder& b) {
             b.admin("zoe", "Zoe", 501).user("bea", "Bea", 503).user("adam", "Adam", 502).loggedIn("adam");
         },
         "bea", true, "", true, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        auto& c = restart(test.machine);
        // Both flags start as the opposite of what is expected, so a selection that fails to write
        // them cannot pass by chance.
        c.adminToggleEnabled = !test.toggleEnabled;
        c.deleteButtonEnabled = !test.deleteEnabled;
        c.selectedAccount = user(test.selected);
        EXPECT_EQ(c.adminToggleEnabled.peek(), test.toggleEnabled);
        EXPECT_EQ(c.adminToggleHelp.peek(), test.toggleHelp);
        EXPECT_EQ(c.deleteButtonEnabled.peek(), test.deleteEnabled);
        EXPECT_EQ(c.deleteButtonHelp.peek(), test.deleteHelp);
    }
}

// Nesting happens after the load, and the record still reports carl as an administrator at once,
// though not a direct one. The toggle is locked in that case, as membership comes from the other
// group.
TEST_F(Selection, AnAdministratorOnlyThroughANestedGroupCannotBeRemovedHere) {
    auto& c = restart([](MachineBuilder& b) {
        b.admin("zoe", "Zoe", 501).user("carl", "Carl", 504).user("adam", "Adam", 502).loggedIn("adam");
    });
    nestInAdminGroup("carl");
    const auto carl = user("carl");
    ASSERT_TRUE(carl->userRecord()->isAdministrator());
    EXPECT_FALSE(carl->userRecord()->isDirectAdministrator());
    c.selectedAccount = carl;
    EXPECT_FALSE(c.adminToggleEnabled.peek());
    EXPECT_EQ(c.adminToggleHelp.peek(), throughGroup);
}

TEST_F(Selection, AGroupTakesItsNameAndClearsTheSingleSignOnUserButKeepsTheToggle) {
    auto& c = load();
    const auto adam = c.users.peek()[1];
    c.selectedAccount = adam;
    EXPECT_EQ(c.editedUserName.peek(), "Adam");
    EXPECT_TRUE(sameAccount(SSOController::shared().user.peek().get(), adam.get()));
    // Values that selecting adam would not have left behind. If they survive the next selection,
    // the group did not touch the toggle.
    c.adminToggleEnabled = false;
    c.adminToggleHelp = "kept";

    // A group empties the single sign-on user and frees the delete button, but the text in the
    // user's name field stays as it was.
    c.selectedAccount = c.groups.peek()[0];
    EXPECT_EQ(c.editedGroupName.peek(), "Team");
    EXPECT_FALSE(SSOController::shared().user.peek());
    EXPECT_TRUE(c.deleteButtonEnabled.peek());
    EXPECT_EQ(c.deleteButtonHelp.peek(), "");
    EXPECT_FALSE(c.adminToggleEnabled.peek());
    EXPECT_EQ(c.adminToggleHelp.peek(), "kept");
    EXPECT_EQ(c.editedUserName.peek(), "Adam") << "the user's text is not the group's to change";
}

TEST_F(Selection, TheGuestAfterAUserKeepsThatUsersFields) {
    auto& c = load();
    // The lambda is called on the spot and hands over a changed copy of the record. As a network
    // account, bea gets the mobile flag on selection, which gives the test something for the guest
    // to leave in place.
    machine->updateUser([&] {
        auto bea = *machine->userByName("bea");
        bea.local = false;
        return bea;
    }());
    const auto bea = c.users.peek()[2];
    c.selectedAccount = bea;
    ASSERT_TRUE(c.isMobileAccount.peek());
    // Set to false so that the true expected after selecting the guest can only come from a new
    // calculation.
    c.deleteButtonEnabled = false;

    c.selectedAccount = c.guest.peek();
    EXPECT_EQ(c.editedUserName.peek(), "Bea");
    EXPECT_TRUE(c.isMobileAccount.peek());
    // Unlike a group or an empty selection, the guest leaves the previous user with single
    // sign-on.
    EXPECT_TRUE(sameAccount(SSOController::shared().user.peek().get(), bea.get()));
    EXPECT_TRUE(c.deleteButtonEnabled.peek()) << "the guest's delete state is recomputed";
}

// Separates two effects of an assignment. Observers are told only when the account changes, and a
// new User over the same record counts as the same account. The dependent fields are worked out
// again regardless.
TEST_F(Selection, TheSameAccountOrAFreshModelOfItsRecordTellsNobodyYetRecomputes) {
    auto& c = load();
    const auto adam = c.users.peek()[1];
    c.selectedAccount = adam;
    // Created after the first selection, so that one is not counted.
    NotificationCounter selection(c.selectedAccount);
    // The status queries run on the scheduler. It is emptied before the count is read, so the
    // query caused by the first selection belongs to the starting value and not to the difference
    // checked below.
    const int updates = [&] {
        scheduler.runUntilIdle();
        return SSOController::shared().ssoManager->userStatusQueries();
    }();

    // Typed text marks the field: if the assignment did not recompute, it would still be there.
    c.editedUserName.store("typed");
    c.selectedAccount = adam;
    EXPECT_EQ(c.editedUserName.peek(), "Adam");
    auto fresh = std::make_shared<User>(adam->userRecord());
    fresh->setKind(Account::Kind::standard);
    c.editedUserName.store("typed again");
    c.selectedAccount = fresh;
    EXPECT_EQ(c.editedUserName.peek(), "Adam");
    EXPECT_EQ(selection.count(), 0);
    scheduler.runUntilIdle();
    // Two more queries, one for adam assigned again and one for the fresh model.
    EXPECT_EQ(SSOController::shared().ssoManager->userStatusQueries(), updates + 2)
        << "every assignment refreshes the single sign-on rows";
}

// Each field is given a value that a recomputation would be likely to change, so the ones still
// holding it afterwards were left alone. Only the mobile flag and the single sign-on user are
// reset.
TEST_F(Selection, NoSelectionClearsOnlyTheMobileFlagAndTheSingleSignOnUser) {
    auto& c = load();
    c.selectedAccount = c.users.peek()[1];
    c.isMobileAccount = true;
    c.adminToggleEnabled = false;
    c.adminToggleHelp = "why";
    c.deleteButtonEnabled = false;
    c.deleteButtonHelp = "because";

    c.selectedAccount = nullptr;
    EXPECT_FALSE(c.isMobileAccount.peek());
    EXPECT_FALSE(SSOController::shared().user.peek());
    EXPECT_FALSE(c.adminToggleEnabled.peek());
    EXPECT_EQ(c.adminToggleHelp.peek(), "why");
    EXPECT_FALSE(c.deleteButtonEnabled.peek());
    EXPECT_EQ(c.deleteButtonHelp.peek(), "because");
    EXPECT_EQ(c.editedUserName.peek(), "Adam");
}

TEST_F(Selection, AStoredNameTheRuleRefusesShowsWithoutABeep) {
    auto& c = load();
    auto bea = *machine->userByName("bea");
    // The colon is a character the field refuses when typed. Coming from a stored record, it has
    // to be shown as it is, since the user did not enter it.
    bea.fullName = "Bea:Team";
    machine->updateUser(bea);
    c.selectedAccount = c.users.peek()[1];
    c.userNameWarning = "You did not enter a user name.";

    // The list was loaded before the record changed, so the text shown has to come from the
    // current record.
    c.selectedAccount = c.users.peek()[2];
    scheduler.runUntilIdle();
    EXPECT_EQ(c.editedUserName.peek(), "Bea:Team");
    EXPECT_EQ(system_beep::count(), 0);
    EXPECT_FALSE(c.userNameWarning.peek()) << "a new text clears the old warning";
}

// A refused character has an immediate part and a delayed one. The beep and the clearing of the
// warning happen during the assignment, while the old text returns from the queue. Putting it back
// must not beep again, hence the second check of the count.
TEST_F(Selection, AnInvalidCharacterTypedBeepsOnceAndPutsTheOldTextBack) {
    auto& c = load();
    c.selectedAccount = c.users.peek()[1];
    c.userNameWarning = "You did not enter a user name.";

    c.editedUserName = "Ad:am";
    EXPECT_EQ(system_beep::count(), 1);
    EXPECT_FALSE(c.userNameWarning.peek());
    EXPECT_EQ(c.editedUserName.peek(), "Ad:am") << "put back only once the main queue runs";
    scheduler.runUntilIdle();
    EXPECT_EQ(c.editedUserName.peek(), "Adam");
    EXPECT_EQ(system_beep::count(), 1);

    // The escape is a tab followed by "here". No group was selected, so the text put back is the
    // empty one.
    c.editedGroupName = "Tab\there";
    scheduler.runUntilIdle();
    EXPECT_EQ(c.editedGroupName.peek(), "");
    EXPECT_EQ(system_beep::count(), 2);

    // A space is accepted, so the text stays and the count remains at two.
    c.editedUserName = "Adam Smith";
    scheduler.runUntilIdle();
    EXPECT_EQ(c.editedUserName.peek(), "Adam Smith");
    EXPECT_EQ(system_beep::count(), 2);
}

// The second selection comes while the old text is still waiting in the queue. The queued step
// must therefore notice that the field no longer holds the refused text; otherwise "Adam" would
// appear under bea's account.
TEST_F(Selection, ARefusedKeystrokeIsNotPutBackOverANewerText) {
    auto& c = load();
    c.selectedAccount = c.users.peek()[1];
    c.editedUserName = "Ad:am";
    c.selectedAccount = c.users.peek()[2];
    scheduler.runUntilIdle();
    EXPECT_EQ(c.editedUserName.peek(), "Bea") << "the previous account's text never comes back";
}

namespace {
// shown is the short name of the user whose button is worked out. serverNote says only whether a
// help text is present, and its wording is checked separately.
struct PasswordCase {
    std::string what;
    std::function<void(MachineBuilder&)> machine;
    std::string shown;
    bool enabled;
    bool hidden;
    bool serverNote;
    ManagedBy managedBy;
};
} // namespace

TEST_F(Selection, ThePasswordButtonLocks) {
    // Returns the builder so that each case can chain its preferences onto the same two users,
    // with zoe logged in.
    const auto base = [](MachineBuilder& b) -> MachineBuilder& {
        return b.admin("zoe", "Zoe", 501).user("adam", "Adam", 502).loggedIn("zoe");
    };
    const std::string myAccount = "com.velmora.preference.myaccount";
    // Several sources can lock the logged-in user's own button. The array locks it only if it is
    // an array and holds the entry, and then names managedAccount, even with
    // ChangePasswordDisabled forced beside it. dontAllowPasswordResetUI outranks the array and
    // gives profile. ChangePasswordDisabled counts only when it is forced and a real boolean, so a
    // stored true or a forced "yes" changes nothing. Profile is also the value when nothing locks,
    // so it does not prove a lock.
    const std::vector<PasswordCase> cases{
        {"own account, nothing locks", [&](MachineBuilder& b) { base(b); }, "zoe", true, false, false,
         ManagedBy::profile},
        {"own account, the host's array holds ChangePassword",
         [&](MachineBuilder& b) {
             base(b).preference("com.velmora.panelry", myAccount, {"Other", "ChangePassword"});
         },
         "zoe", false, false, false, ManagedBy::managedAccount},
        {"the array, with the profile's ChangePasswordDisabled forced (not read)",
         [&](MachineBuilder& b) {
             base(b)
                 .preference("com.velmora.panelry", myAccount, {"ChangePassword"})
                 .preference("com.velmora.vestrane", "ChangePasswordDisabled", true, true);
         },
         "zoe", false, false, false, ManagedBy::managedAccount},
        {"the array, and dontAllowPasswordResetUI forced true",
         [&](MachineBuilder& b) {
             base(b)
                 .preference("com.velmora.panelry", myAccount, {"ChangePassword"})
                 .preference("com.velmora.preference.security", "dontAllowPasswordResetUI", true, true);
         },
         "zoe", false, false, false, ManagedBy::profile},
        {"an array without the entry",
         [&](MachineBuilder& b) {
             // The number among the entries checks that an array of mixed types is read without
             // taking it for a match.
             base(b).preference("com.velmora.panelry", myAccount, {"Other", 3});
         },
         "zoe", true, false, false, ManagedBy::profile},
        {"a text, not an array",
         [&](MachineBuilder& b) { base(b).preference("com.velmora.panelry", myAccount, "ChangePassword"); },
         "zoe", true, false, false, ManagedBy::profile},
        {"ChangePasswordDisabled stored, not forced",
         [&](MachineBuilder& b) {
             base(b).preference("com.velmora.vestrane", "ChangePasswordDisabled", true);
         },
         "zoe", true, false, false, ManagedBy::profile},
        {"ChangePasswordDisabled forced true",
         [&](MachineBuilder& b) {
             base(b).preference("com.velmora.vestrane", "ChangePasswordDisabled", true, true);
         },
         "zoe", false, false, false, ManagedBy::profile},
        {"ChangePasswordDisabled forced as a text",
         [&](MachineBuilder& b) {
             base(b).preference("com.velmora.vestrane", "ChangePasswordDisabled", "yes", true);
         },
         "zoe", true, false, false, ManagedBy::profile},
        {"another user with a mobile home and a password server",
         [&](MachineBuilder& b) {
             // The change applies to adam, the user added last by base. A mobile home with a
             // password server hides the button and adds the note, yet leaves it enabled.
             base(b).with([](UserData& adam) {
                 adam.mobileHome = true;
                 adam.passwordServer = true;
             });
         },
         "adam", false, true, true, ManagedBy::profile},
        {"another user, the own account's locks are not read",
         [&](MachineBuilder& b) {
             base(b).preference("com.velmora.vestrane", "ChangePasswordDisabled", true, true);
         },
         "adam", true, false, false, ManagedBy::profile},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // A new machine for each case matters here, because the managed-by value outlives the lock
        // that set it and would leak into the next case.
        auto& c = restart(test.machine);
        // Starts as the opposite of the expected value, so the update has to write it.
        c.changePasswordHidden = !test.hidden;
        c.updateChangePasswordState(user(test.shown));
        EXPECT_EQ(c.changePasswordEnabled.peek(), test.enabled);
        EXPECT_EQ(c.changePasswordHidden.peek(), test.hidden);
        EXPECT_EQ(c.changePasswordHelp.peek().has_value(), test.serverNote);
        if (test.serverNote) {
            EXPECT_EQ(c.changePasswordHelp.peek()->text, "This setting has been configured by a server.");
        }
        EXPECT_EQ(c.changePasswordManagedBy.peek(), test.managedBy);
    }
}

// An unlocked button does not reset the managed-by value, so it means something only while the
// button is disabled.
TEST_F(Selection, TheManagedByValueStaysFromTheLastLock) {
    auto& c = restart([](MachineBuilder& b) {
        b.admin("zoe", "Zoe", 501)
            .user("adam", "Adam", 502)
            .loggedIn("zoe")
            .preference("com.velmora.panelry", "com.velmora.preference.myaccount", {"ChangePassword"});
    });
    c.updateChangePasswordState(user("zoe"));
    ASSERT_EQ(c.changePasswordManagedBy.peek(), ManagedBy::managedAccount);
    c.updateChangePasswordState(user("adam"));
    EXPECT_TRUE(c.changePasswordEnabled.peek());
    EXPECT_EQ(c.changePasswordManagedBy.peek(), ManagedBy::managedAccount);
}

// Goes from zoe to adam and back, so each selection has to work the permission out again. Being a
// network account and being logged in are both needed: adam is neither.
TEST_F(Selection, OnlyTheLoggedInNetworkUserWithoutAMobileHomeMayAskForOne) {
    auto& c = restart([](MachineBuilder& b) {
        b.admin("zoe", "Zoe", 501)
            .with([](UserData& zoe) { zoe.local = false; })
            .user("adam", "Adam", 502)
            .loggedIn("zoe")
            .preference("gorvexMobility", "forceShowUI", true);
    });
    c.selectedAccount = user("zoe");
    EXPECT_TRUE(c.createMobileHomeAllowed.peek());
    EXPECT_TRUE(c.debugMobileHomeSet);
    c.selectedAccount = user("adam");
    EXPECT_FALSE(c.createMobileHomeAllowed.peek());
    EXPECT_TRUE(c.debugMobileHomeSet) << "never set back";

    // Forced after the earlier selections, so zoe has to be assigned again before it takes effect.
    // It turns the permission off although nothing in her record has changed.
    preferences::setForcedValue("com.velmora.cachedaccounts.CreateAtLogin", true, "com.velmora.Gorvex");
    c.selectedAccount = user("zoe");
    EXPECT_FALSE(c.createMobileHomeAllowed.peek()) << "the profile makes it at login";
}
