/*
 * Checks the controller's privileged operations on a simulated machine: changing the administrator
 * role, changing group membership and bringing the older disk encryption's password along, with
 * the logged-in test beside them. The fixture's users differ in the properties a role change looks
 * at, and authenticate() supplies the state that privileged calls need. Results are read from the
 * machine's records, from the models' observed values and from the journal or log. Member lists
 * are rebuilt by scheduled work, so the scheduler has to run before they are compared.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "accounts/ControllerFixture.h"
#include "platform/SystemServices.h"
#include "shared/Authentication.h"

namespace pane::testing {
namespace {

using Kind = Account::Kind;
using Strings = std::vector<std::string>;

class Administration : public ControllerFixture {
protected:
    void build(MachineBuilder& builder) override {
        const GuestSection::FamilySettings limits{{"limitAdultWebsites", true}};
        // Each familySettings() or with() call applies to the user added just before it, so the
        // order of the chain matters. That gives adam, mo, nat and bea limits and leaves cal
        // without any.
        builder.admin("zoe", "Zoe Admin", 501)
            .user("adam", "Adam Local", 502)
            .familySettings(limits)
            .user("mo", "Mo Mobile", 503)
            .with([](UserData& user) { user.mobileHome = true; })
            .familySettings(limits)
            .user("nat", "Nat Network", 504)
            .with([](UserData& user) { user.local = false; })
            .familySettings(limits)
            .admin("bea", "Bea Admin", 505)
            .familySettings(limits)
            .user("cal", "Cal Plain", 506)
            .group("team", "Team", 600, {"adam"})
            .group("crew", "Crew", 601)
            .loggedIn("zoe");
    }

    // What a succeeded administrator authentication leaves behind.
    void authenticate() {
        // One authorization goes to two places. The role and membership changes need the one held
        // by the configuration, while updateFDE looks at the Authentication values, as its cases
        // show by removing them one at a time.
        auto authorization = std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe"));
        AuthenticationConfiguration::shared().hold(authorization);
        Authentication::unlockUserName = "zoe";
        Authentication::unlockPassword = Secret(MachineBuilder::passwordFor("zoe"));
        Authentication::unlockUID = 501;
        Authentication::authorization = authorization;
    }

    // The lookup goes through the shared cache and so yields the very models in the controller's
    // lists; a change the controller makes is visible on them directly.
    std::shared_ptr<User> user(const std::string& name) { return AccountsCache::shared().user(name); }
    std::shared_ptr<Group> group(const std::string& name) { return AccountsCache::shared().group(name); }
    // The user is dereferenced without a check, so the name must be one that the cache knows.
    bool hasLimits(const std::string& name) {
        return guest_configuration::familySettings(*user(name)->userRecord()).has_value();
    }
    bool inAdminGroup(const std::string& name) { return machine->isAdministrator(name); }
    // What the controller logged (the journal logs its own lines).
    std::vector<LogRecord> controllerLog() const {
        // Records are picked by the source file they name, so a journal line cannot upset a test
        // that expects exactly one message or none.
        std::vector<LogRecord> out;
        for (const auto& record : log.records())
            if (record.file.find("AccountsController") != std::string::npos)
                out.push_back(record);
        return out;
    }
};

// One role change with its expectations: confirmation is the answer before the change, while
// limitsAfter and kindAfter describe the user after it.
struct AdministratorCase {
    std::string user;
    bool grant;
    bool confirmation;
    bool limitsAfter;
    Kind kindAfter;
};

TEST_F(Administration, GrantingAndRevokingAskWhenTheyMustAndKeepOrClearTheFamilySettings) {
    const std::vector<AdministratorCase> cases = {
        // Local, no mobile home, limited: asked, and the limits go with the grant.
        {"adam", true, true, false, Kind::admin},
        // A mobile home: not asked, and the limits stay.
        {"mo", true, false, true, Kind::admin},
        // Not a local record: asked, yet the limits stay.
        {"nat", true, true, true, Kind::admin},
        // Revoking is never asked about and keeps the limits.
        {"bea", false, false, true, Kind::standard},
    };
    auto& c = load();
    authenticate();
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.user);
        const auto account = user(expected.user);
        ASSERT_TRUE(account);
        // This only asks the question. setAdministrator() does not ask by itself and goes ahead in
        // all these cases, so confirming first is up to the caller.
        EXPECT_EQ(c.needsParentalControlsConfirmation(account, expected.grant), expected.confirmation);
        const auto subtitleBefore = account->details.peek();
        // The counter starts right before the change, so the single notification expected below
        // belongs to it, with no intermediate subtitle in between.
        NotificationCounter subtitles(account->details);
        c.setAdministrator(account, expected.grant);
        EXPECT_EQ(inAdminGroup(expected.user), expected.grant);
        EXPECT_EQ(hasLimits(expected.user), expected.limitsAfter);
        EXPECT_EQ(account->kind(), expected.kindAfter);
        EXPECT_EQ(subtitles.count(), 1) << "the row's subtitle follows the role at once";
        EXPECT_NE(account->details.peek(), subtitleBefore);
        // Being different from before is not enough: the stored subtitle must equal one composed
        // afresh for the new role.
        EXPECT_EQ(account->details.peek(), c.details(*account));
    }
    // Revoking from a limited user, or granting to one without limits, is never asked about.
    EXPECT_FALSE(c.needsParentalControlsConfirmation(user("adam"), false));
    EXPECT_FALSE(c.needsParentalControlsConfirmation(user("cal"), true));
}

TEST_F(Administration, WithoutAHeldAuthorizationTheFlagAndTheRoleStay) {
    auto& c = load();
    const auto adam = user("adam");
    NotificationCounter subtitles(adam->details);
    // Without authenticate() the machine refuses the change. The family settings have to stay as
    // well, because they may go only with a grant that was really made.
    c.setAdministrator(adam, true);
    EXPECT_FALSE(inAdminGroup("adam"));
    EXPECT_TRUE(hasLimits("adam"));
    EXPECT_EQ(adam->kind(), Kind::standard);
    EXPECT_EQ(subtitles.count(), 0);
    const auto last = machine->journal().last();
    ASSERT_TRUE(last);
    EXPECT_FALSE(last->succeeded()) << "the refusal is journalled";
}

TEST_F(Administration, AccountsWithoutAUserRecordAreLeftAlone) {
    auto& c = load();
    authenticate();
    // A refused operation is journalled too, so an unchanged size at the end shows that nothing
    // was even attempted for the group or the null account.
    const auto before = machine->journal().size();
    const auto team = group("team");
    c.setAdministrator(team, true);
    c.setAdministrator(nullptr, true);
    EXPECT_FALSE(c.needsParentalControlsConfirmation(team, true));
    EXPECT_EQ(team->kind(), Kind::group);
    EXPECT_EQ(machine->journal().size(), before);
}

TEST_F(Administration, IsLoggedInByTheProcessOwnersOrForTheOwnAccount) {
    struct Case {
        std::string what;
        // An absent value removes the whole section from the machine, which is a different case
        // from a list that lacks the user.
        std::optional<std::vector<nlohmann::json>> owners;
        std::string user;
        bool loggedIn;
    };
    // The last two lists contain 502, adam's own ID, and still give no: one entry that is not an
    // integer discards the whole list. For zoe the list does not matter, since she is the
    // logged-in user.
    const std::vector<Case> cases = {
        {"own account, no processes listed", std::nullopt, "zoe", true},
        {"own account, others' processes", std::vector<nlohmann::json>{502}, "zoe", true},
        {"another user with a process", std::vector<nlohmann::json>{0, 502}, "adam", true},
        {"another user without one", std::vector<nlohmann::json>{0, 503}, "adam", false},
        {"another user, no list", std::nullopt, "adam", false},
        {"a list holding a non-integer", std::vector<nlohmann::json>{502, "503"}, "adam", false},
        {"a list holding a fraction", std::vector<nlohmann::json>{502, 1.5}, "adam", false},
    };
    auto& c = load();
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        // The section stays on the machine from one case to the next, so a case without a list has
        // to remove what an earlier one set.
        if (expected.owners)
            machine->setSection(ProcessesSection{*expected.owners});
        else
            machine->restoreSection<ProcessesSection>(std::nullopt);
        EXPECT_EQ(c.isLoggedIn(user(expected.user)), expected.loggedIn);
    }
    // A model without a record is decided by the logged-in test alone.
    EXPECT_FALSE(c.isLoggedIn(group("team")));
    // With no logged-in user known, zoe loses the own-account rule and is left with the process
    // list of the last case, which does not count her in.
    c.me = nullptr;
    EXPECT_FALSE(c.isLoggedIn(user("zoe")));
}

TEST_F(Administration, AnUnchangedMembershipWritesAndReloadsNothing) {
    auto& c = load();
    authenticate();
    const auto team = group("team");
    // Work left over from load() is run first, since its updates of the member list would
    // otherwise be counted below.
    scheduler.runUntilIdle();
    ASSERT_EQ(shortNames(team->userMembers.peek()), (Strings{"adam"}));
    const auto journalled = machine->journal().size();
    NotificationCounter members(team->userMembers);
    // Adam is already a member, while cal and crew are not, so each of the three calls asks for
    // what already holds.
    c.setMembership(team, user("adam"), true);
    c.setMembership(team, user("cal"), false);
    c.setMembership(team, group("crew"), false);
    scheduler.runUntilIdle();
    EXPECT_EQ(members.count(), 0) << "no reload";
    // An equal size means that no write was attempted, not merely that none succeeded.
    EXPECT_EQ(machine->journal().size(), journalled);
}

TEST_F(Administration, MembersAreAddedAndRemovedAndTheListsRebuilt) {
    auto& c = load();
    authenticate();
    const auto team = group("team");
    c.setMembership(team, user("cal"), true);
    c.setMembership(team, user("adam"), false);
    // Both changes are made before the scheduler runs, so the list compared below is the one left
    // after all the rebuilding. The directory's record is checked as well as the model.
    scheduler.runUntilIdle();
    EXPECT_EQ(machine->groupByName("team")->members, (Strings{"cal"}));
    EXPECT_EQ(shortNames(team->userMembers.peek()), (Strings{"cal"}));
    EXPECT_EQ(team->userMembers.peek().front(), user("cal")) << "the very model the lists hold";
}

TEST_F(Administration, NestingAGroupRebuildsTheGroupMembers) {
    auto& c = load();
    authenticate();
    const auto team = group("team");
    const auto crew = group("crew");
    c.setMembership(team, crew, true);
    scheduler.runUntilIdle();
    // The record refers to a nested group by its ID, whereas user members are kept by short name.
    EXPECT_EQ(machine->groupByName("team")->nestedGroups, (Strings{*crew->id.peek()}));
    ASSERT_EQ(team->groupMembers.peek().size(), 1u);
    EXPECT_EQ(team->groupMembers.peek().front(), crew);
    // The removal has to empty both the directory's record and the model's list, which again waits
    // for the scheduler.
    c.setMembership(team, crew, false);
    scheduler.runUntilIdle();
    EXPECT_TRUE(team->groupMembers.peek().empty());
    EXPECT_TRUE(machine->groupByName("team")->nestedGroups.empty());
}

TEST_F(Administration, TheGuestAndAccountsWithoutTheirRecordAreNoMembers) {
    auto& c = load();
    authenticate();
    const auto team = group("team");
    const auto journalled = machine->journal().size();
    // The first call passes a user made without a record and the second a null group; both must be
    // ignored before anything reaches the journal.
    c.setMembership(team, std::make_shared<User>(), true);
    c.setMembership(nullptr, user("cal"), true);
    EXPECT_EQ(machine->journal().size(), journalled);
}

class DiskEncryptionUpdate : public Administration {
protected:
    void build(MachineBuilder& builder) override {
        // The accounts come from the base fixture, so the same users and authenticate() serve
        // here; only the older encryption on the machine is new.
        Administration::build(builder);
        builder.olderDiskEncryption();
    }
};

TEST_F(DiskEncryptionUpdate, EachMissingPieceIsLoggedAndEndsTheUpdate) {
    struct Case {
        std::string what;
        // Runs after authenticate(), so it starts from a complete set and takes away or spoils one
        // piece. Where it does nothing, the missing piece is the user or the new password.
        std::function<void()> arrange;
        // An empty name makes the call pass an empty account instead of looking a user up.
        std::string user;
        std::optional<Secret> password;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"no record", [] {}, "", Secret("new"), "Could not find record for user."},
        {"no user ID", [] { Authentication::unlockUID.reset(); }, "adam", Secret("new"),
         "Could not reset FDE password: unable to verify authentication status (nil UID)."},
        {"an unknown user ID", [] { Authentication::unlockUID = 999; }, "adam", Secret("new"),
         "Could not reset FDE password: no user with UID (999)."},
        {"no authorization", [] { Authentication::authorization.reset(); }, "adam", Secret("new"),
         "Could not reset FDE password: unable to verify authentication status (nil authorization ref)."},
        {"an authorization without reference",
         [] {
             // Unlike in the case before, an authorization object exists here, yet the expected
             // message is the same: an object without a reference counts as none.
             Authentication::authorization = std::make_shared<Authorization>(
                 std::vector<std::string>{}, std::map<std::string, std::vector<Secret>>{}, false);
         },
         "adam", Secret("new"),
         "Could not reset FDE password: unable to verify authentication status (nil authorization ref)."},
        {"no administrator password", [] { Authentication::unlockPassword.reset(); }, "adam", Secret("new"),
         "Could not reset FDE password: unable to verify authentication status (nil unlock password)."},
        {"no new password", [] {}, "adam", std::nullopt, "Could not reset FDE pasword: nil new password."},
        {"a wrong administrator password", [] { Authentication::unlockPassword = Secret("wrong"); }, "adam",
         Secret("new"), "Could not reset FDE password."},
    };
    auto& c = load();
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        // The values are shared statics that the previous case has changed, so each turn restores
        // the full set before arranging its own gap.
        authenticate();
        expected.arrange();
        // Cleared after the arranging, so that only lines from updateFDE itself are counted.
        log.clear();
        c.updateFDE(expected.user.empty() ? AccountRef() : AccountRef(user(expected.user)),
                    expected.password);
        const auto records = controllerLog();
        // Exactly one record shows that the update stops at the first missing piece instead of
        // going on to report others. On failure the whole log is printed.
        ASSERT_EQ(records.size(), 1u) << log.joined();
        EXPECT_EQ(records[0].level, LogLevel::info);
        EXPECT_EQ(records[0].message, expected.logged);
    }
}

TEST_F(DiskEncryptionUpdate, MissingGeneratedUIDsAreLogged) {
    auto& c = load();
    authenticate();
    // Entries whose GUID is gone from the directory's records.
    auto adam = machine->userByName("adam");
    auto zoe = machine->userByName("zoe");
    // The data is taken by value, so clearing the GUID here leaves the caller's entry as it was.
    const auto record = [&](UserData data) {
        data.guid.clear();
        return UserRecord::make(machine, data);
    };
    auto nobody = std::make_shared<User>(record(*adam));
    // This model is built directly from a record and not by the controller, so its kind is set by
    // hand.
    nobody->setKind(Kind::standard);
    log.clear();
    c.updateFDE(nobody, Secret("new"));
    EXPECT_TRUE(log.contains(LogLevel::info, "Could not reset FDE password: nil user generated UID."));

    // The copy of zoe's data becomes a separate user on the machine, with its own uid and name but
    // no GUID. With unlockUID pointing at 777, the lookup by ID succeeds, and the missing GUID is
    // what ends the update.
    zoe->guid.clear();
    zoe->uid = 777;
    zoe->name = "zoe2";
    machine->addUser(*zoe);
    Authentication::unlockUID = 777;
    log.clear();
    c.updateFDE(user("adam"), Secret("new"));
    EXPECT_TRUE(log.contains(LogLevel::info, "Could not reset FDE password: nil unlock user generated UID."));
}

TEST_F(DiskEncryptionUpdate, AResetIsJournalledAndKeepsNoPassword) {
    auto& c = load();
    authenticate();
    log.clear();
    c.updateFDE(user("adam"), Secret("brand-new-pw"));
    // A successful reset is silent in the controller's log; the journal entry below is the
    // evidence that it took place.
    EXPECT_TRUE(controllerLog().empty()) << log.joined();
    const auto last = machine->journal().last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->operation, "resetDiskEncryptionPassword");
    EXPECT_TRUE(last->succeeded());
    // The whole machine is written out as text and searched, so the new password would be found in
    // any part that toJson() covers, not only in the last journal entry.
    EXPECT_EQ(machine->toJson().dump().find("brand-new-pw"), std::string::npos);
}

TEST_F(Administration, ABootVolumeWithoutTheOlderEncryptionNeedsNothingAndLogsNothing) {
    auto& c = load();
    authenticate();
    // Two pieces are taken away and the new password is absent too, each of which would be logged
    // with the older encryption. Silence here shows that the boot volume is considered before
    // them.
    Authentication::authorization.reset();
    Authentication::unlockPassword.reset();
    const auto journalled = machine->journal().size();
    log.clear();
    c.updateFDE(user("adam"), std::nullopt);
    EXPECT_TRUE(controllerLog().empty()) << log.joined();
    EXPECT_EQ(machine->journal().size(), journalled);
    // The missing user ID is logged even here.
    Authentication::unlockUID.reset();
    // The user ID is thus checked ahead of the boot volume, and its absence is reported even where
    // no update is needed.
    c.updateFDE(user("adam"), Secret("new"));
    EXPECT_TRUE(log.contains(LogLevel::info, "(nil UID)."));
}

} // namespace
} // namespace pane::testing
