/*
 * Checks which record calls a save makes, in what order, and what the machine, the accounts cache
 * and the restart handler hold afterwards. User fields are written and committed, and alias
 * changes follow between their own open and close; a group is written between open and close with
 * no commit. Linked names are compared with their cached copies and committed in a queued task. A
 * restart is requested only once the current user's home folder has moved and been committed.
 * Tests load, edit and then save, because loading empties the list of recorded calls.
 */
#include "AdvancedFixture.h"
#include "platform/IdentityQueries.h"
#include "platform/sections/WebSharingSection.h"

namespace pane::testing {
namespace {

using Strings = std::vector<std::string>;

class Saving : public AdvancedFixture {
protected:
    void SetUp() override {
        AdvancedFixture::SetUp();
        // Comes after the base SetUp, whose reset of the process state would otherwise drop the
        // authorization. The model is then created and drained so that the group table is filled
        // before a test loads an account.
        authenticated();
        model();
        scheduler.runUntilIdle();
    }
    // Returns a copy; changes to it reach the machine only through updateUser.
    UserData stored(const std::string& name) { return *machine->userByName(name); }
};

TEST_F(Saving, AnUnchangedUserOnlyCommits) {
    load(user("adam"));
    EXPECT_EQ(save(), Strings{"commitChanges"});
    // Saving lets go of the account, so another save needs another load.
    EXPECT_FALSE(model().account);
    EXPECT_TRUE(restarts.empty());
}

TEST_F(Saving, ANewUserIDIsWrittenAndTheCacheFindsTheUserUnderBoth) {
    const auto adam = user("adam");
    // Entered by hand so that the save has a cached user to file under the new ID.
    AccountsCache::shared().uidToUser[502] = adam;
    load(adam);
    model().uid.set(512);
    EXPECT_EQ(save(), (Strings{"setUserID(512)", "commitChanges"}));
    EXPECT_EQ(stored("adam").uid, 512);
    EXPECT_EQ(AccountsCache::shared().user(std::int64_t{512}), adam);
    // The old key stays, so a lookup by 502 still finds the same object after the change to 512.
    EXPECT_EQ(AccountsCache::shared().user(std::int64_t{502}), adam);
}

TEST_F(Saving, ThePrimaryGroupTextResolvesByNumberTableOrQuery) {
    struct Case {
        std::string text;
        bool tableKnown;
        Strings calls;
    };
    // "20" is read as a number and equals the current group, so nothing is written. "team" gives
    // 600 through the table or, with the table cleared, through a query. "nosuch" resolves to
    // nothing and leaves the group alone.
    const Case cases[] = {
        {"20", true, {"commitChanges"}},
        {"team", true, {"setGroupID(600)", "commitChanges"}},
        {"team", false, {"setGroupID(600)", "commitChanges"}},
        {"nosuch", false, {"commitChanges"}},
    };
    for (const auto& c : cases) {
        // Earlier cases move adam to 600. Without going back to 20, the next "team" case would
        // find nothing to change and record no setGroupID.
        auto adam = stored("adam");
        adam.gid = 20;
        machine->updateUser(adam);
        load(user("adam"));
        if (!c.tableKnown)
            model().nameToGID.clear();
        model().groupName.set(c.text);
        EXPECT_EQ(save(), c.calls) << c.text;
    }
    // A name that no group has is an ordinary empty answer, not a failed query.
    EXPECT_FALSE(log.contains(LogLevel::error, "Could not execute identity query"));
}

TEST_F(Saving, AFailedGroupQueryIsLoggedAndWritesNoGroup) {
    identity_queries::Failures failures;
    failures.nameQueryExecution = IdentityQueryError{std::nullopt, 12, "down"};
    identity_queries::setFailuresForTesting(failures);
    load(user("adam"));
    // "crew" is neither a number nor in the table, so the save has to use the failing query. An
    // error without a domain is logged as NULL.
    model().groupName.set("crew");
    EXPECT_EQ(save(), Strings{"commitChanges"});
    EXPECT_TRUE(
        log.contains(LogLevel::error, "Could not execute identity query: domain NULL, code 12, down."));
}

TEST_F(Saving, RenamingAnAdministratorTakesTheRightsAwayAndGivesThemBackAfterTheCommit) {
    load(user("max"));
    model().userName.set("zed");
    // The rights are taken away under the old name and given back only after the commit has stored
    // the new one. The web configuration is likewise deleted before the rename and created after
    // it, so no entry remains under the old name.
    EXPECT_EQ(save(), (Strings{"deleteHTTPConfig", "setAdministrator(false)", "setName(zed)",
                               "createHTTPConfig", "commitChanges", "setAdministrator(true)"}));
    EXPECT_TRUE(machine->isAdministrator("zed"));
    EXPECT_EQ(machine->section<WebSharingSection>()->configurations.begin()->second.name, "zed");

    load(user("adam"));
    model().userName.set("adamant");
    // adam is no administrator, so both setAdministrator calls are absent.
    EXPECT_EQ(save(), (Strings{"deleteHTTPConfig", "setName(adamant)", "createHTTPConfig", "commitChanges"}));
    // The record names keep their value identifiers across the rename.
    EXPECT_EQ(stored("adamant").aliases.front().id, 7u);
}

TEST_F(Saving, MovingTheHomeFolderMovesItsSharePointAndWebSharing) {
    load(user("adam"));
    // The trailing slash is dropped before writing, as the recorded path shows.
    model().homeDirectory.set("/Users/adam2/");
    // The share point is removed while the record still has the old path and added again only
    // after the commit, when the new path is stored.
    EXPECT_EQ(save(), (Strings{"removePublicSharePointForUser", "setHomeDirectory(/Users/adam2)",
                               "updatePublicSharePointNameForUser", "deleteHTTPConfig", "createHTTPConfig",
                               "commitChanges", "addPublicSharePointForUser"}));
    EXPECT_EQ(stored("adam").home, "/Users/adam2");
}

TEST_F(Saving, AliasesAreChangedAddedAndRemovedByValueIdentifier) {
    load(user("adam"));
    auto& controller = model();
    controller.aliases.peek()[0]->value.set("adam.b");
    controller.removeAliases({9});
    controller.addAlias();
    // Row 7 is changed in place, the new row with its negative id becomes an addition, and 9 is
    // removed last. Because 9 still exists during the addition, the new value receives identifier
    // 10.
    EXPECT_EQ(save(), (Strings{"commitChanges", "open", "setValue(adam.b, 7)", "addValue(New Alias)",
                               "removeValueID(9)", "close"}));
    const auto aliases = stored("adam").aliases;
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases[0], (RecordNameValue{7, "adam.b"}));
    EXPECT_EQ(aliases[1], (RecordNameValue{10, "New Alias"}));
}

TEST_F(Saving, LinkedNamesAreAddedAndRemovedThenCommittedOffTheMainQueue) {
    load(user("adam"));
    auto& controller = model();
    controller.removeVelmoraIDs({controller.velmoraIDs.peek()[0]->id});
    controller.addVelmoraID();
    controller.velmoraIDs.peek().back()->email.set("C");
    // Calls saveInfo directly, because save() would drain the scheduler and hide that the stored
    // names are still unchanged when the call returns.
    controller.saveInfo();
    EXPECT_EQ(stored("adam").linkedOnlineNames, (Strings{"A", "B"}));
    scheduler.runUntilIdle();
    // A is removed, B kept and C added at the end.
    EXPECT_EQ(stored("adam").linkedOnlineNames, (Strings{"B", "C"}));
}

TEST_F(Saving, TheSameLinkedNamesCommitNothing) {
    load(user("adam"));
    const auto before = machine->journal().entries().size();
    save();
    // Only the record's own commit, which has nothing to store.
    EXPECT_EQ(machine->journal().entries().size(), before);
}

TEST_F(Saving, ALinkedNameCommitWithoutAuthorizationIsRefusedAndLogged) {
    load(user("adam"));
    model().velmoraIDs.peek()[0]->email.set("Z");
    // Drops only the cached authentication; the write authorization handed to
    // AccountAdministration in SetUp stays, so the refusal concerns the linked names alone.
    Authentication::authorization.reset();
    save();
    EXPECT_EQ(stored("adam").linkedOnlineNames, (Strings{"A", "B"}));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not commit Velmora ID changes: error domain "));
}

TEST_F(Saving, AGroupSaveWritesBetweenOpenAndCloseWithoutCommit) {
    const auto team = group("team");
    AccountsCache::shared().gidToGroup[600] = team;
    load(team);
    model().gid.set(700);
    const auto uuid = UUID::random().string();
    model().uuid.set(uuid);
    EXPECT_EQ(save(), (Strings{"open", "setgid(700)", "setGeneratedUID(" + uuid + ")", "close"}));
    const auto saved = machine->groupByName("team");
    EXPECT_EQ(saved->gid, 700);
    EXPECT_EQ(saved->guid, uuid);
    // The cached group must be found under its new ID.
    EXPECT_EQ(AccountsCache::shared().group(std::int64_t{700}), team);
    // The record held by the loaded object shows the new UUID too, not just the machine's data.
    EXPECT_EQ(team->record()->generatedUID(), uuid);
}

TEST_F(Saving, AGroupUUIDThatIsNoUUIDIsRefused) {
    load(group("team"));
    model().uuid.set("not a uuid");
    const auto guid = machine->groupByName("team")->guid;
    // The recorded calls show attempts, not successes: setGeneratedUID is listed although the
    // record refuses the value and keeps its old UUID.
    EXPECT_EQ(save(), (Strings{"open", "setGeneratedUID(not a uuid)", "close"}));
    EXPECT_EQ(machine->groupByName("team")->guid, guid);
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not change the group UUID"));
}

TEST_F(Saving, EmptyOrInvalidNamesAreNotSaved) {
    AccountAdministration::setNameChecksForTesting([](const std::string& s) { return s != "bad name"; });
    load(user("adam"));
    // An empty name is accepted while typing, so the save itself has to reject it.
    model().userName.set("");
    model().fullName.set("Adam: the first"); // refused as typed, and again by saving
    model().fullName.set("Adam: the first");
    EXPECT_EQ(save(), Strings{"commitChanges"});
    EXPECT_EQ(stored("adam").name, "adam");
    EXPECT_TRUE(log.contains(LogLevel::error, "The account name is empty or not valid; it is not saved."));

    load(group("team"));
    model().groupName.set("");
    // The group is still opened and closed, but no name is written between.
    EXPECT_EQ(save(), (Strings{"open", "close"}));
    EXPECT_TRUE(machine->groupByName("team"));
}

TEST_F(Saving, AHomeFolderOutsideTheMachineIsRefused) {
    struct Case {
        std::string home;
    };
    // A relative path, a path with a line break and one that climbs above the root. Each pass
    // loads adam again, because the previous save released the account.
    for (const auto& c : {Case{"relative/home"}, Case{"/Users/a\nb"}, Case{"/../../etc"}}) {
        load(user("adam"));
        model().homeDirectory.set(c.home);
        save();
        EXPECT_EQ(stored("adam").home, "/Users/adam") << c.home;
    }
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not change the home folder"));
}

// The logged-in user's home folder moves: a restart is due.
class Restart : public Saving {
protected:
    void edit() {
        load(user("zoe"));
        model().homeDirectory.set("/Users/zoe2");
        // Preflight compares the edited home folder with the record, so it has to run after the
        // edit and before the save.
        model().preflight();
        ASSERT_TRUE(model().requiresRestart);
    }
};

TEST_F(Restart, PreflightAsksForARestartOnlyForTheCurrentUsersMovedHome) {
    struct Case {
        std::string user;
        std::string home;
        bool restart;
    };
    // "/Users/zoe/" differs from the stored path only by its trailing slash and is no move. adam's
    // folder does move, but he is not the logged-in user.
    for (const auto& c : {Case{"zoe", "/Users/zoe/", false}, Case{"zoe", "/Users/elsewhere", true},
                          Case{"adam", "/Users/elsewhere", false}}) {
        load(user(c.user));
        model().homeDirectory.set(c.home);
        model().preflight();
        EXPECT_EQ(model().requiresRestart, c.restart) << c.user << " " << c.home;
    }
    load(group("team"));
    // Set by hand to show that preflight clears a leftover flag for a group.
    model().requiresRestart = true;
    model().preflight();
    EXPECT_FALSE(model().requiresRestart);
}

TEST_F(Restart, PreflightWithoutAnAccountOnlyLogs) {
    // No account has been loaded here; the flag is set first to show that preflight returns
    // without touching it.
    model().requiresRestart = true;
    model().preflight();
    EXPECT_TRUE(model().requiresRestart);
    EXPECT_TRUE(log.contains(LogLevel::error, "account os nil."));
}

TEST_F(Restart, TheRequestGoesToTheHostAfterTheAliases) {
    edit();
    model().saveInfo();
    // There is no drain before this check: with the linked names unchanged, the request is made
    // within saveInfo itself.
    ASSERT_EQ(restarts.size(), 1u);
    EXPECT_EQ(restarts[0].application, "Cueflow");
}

TEST_F(Restart, TheRequestWaitsForTheLinkedNameCommit) {
    edit();
    model().velmoraIDs.peek()[0]->email.set("zoe@example.net");
    model().saveInfo();
    // The commit of the linked name is still queued, and the restart must not overtake it.
    EXPECT_TRUE(restarts.empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(restarts.size(), 1u);
    EXPECT_EQ(stored("zoe").linkedOnlineNames, Strings{"zoe@example.net"});
}

TEST_F(Restart, ScriptFailuresAreLoggedAndTheSaveStands) {
    struct Case {
        Script::Failures failures;
        std::string logged;
    };
    const Case cases[] = {
        {{true, false, false}, "Could not create restart script."},
        {{false, true, false}, "Could not compile restart script: "},
        {{false, false, true}, "There is an error while executing restart script: "},
    };
    for (const auto& c : cases) {
        Script::setFailuresForTesting(c.failures);
        edit();
        save();
        EXPECT_TRUE(log.contains(LogLevel::error, c.logged)) << c.logged;
        EXPECT_EQ(stored("zoe").home, "/Users/zoe2");
        // Puts zoe's home folder back, because the next edit() would otherwise find /Users/zoe2
        // already stored and preflight would see no move.
        machine->updateUser([&] {
            auto zoe = stored("zoe");
            zoe.home = "/Users/zoe";
            return zoe;
        }());
    }
    EXPECT_TRUE(restarts.empty());
}

TEST_F(Restart, NoRestartIsRequestedWhenTheMoveOrTheCommitIsRefused) {
    edit();
    // Changed after preflight, so requiresRestart is still set from the valid path. The flag alone
    // must not cause a restart when the move itself is refused.
    model().homeDirectory.set("/../outside");
    save();
    EXPECT_TRUE(restarts.empty());

    edit();
    // Now the path is acceptable but the commit has no authorization, so the stored home folder
    // stays and no restart follows.
    AccountAdministration::setWriteAuthorization(nullptr);
    save();
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(stored("zoe").home, "/Users/zoe");
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not commit the user record"));
}

TEST(RestartScript, OnlyTheRestartRequestCompiles) {
    auto other = Script::make("do shell script \"reboot\"");
    ScriptErrorInfo error;
    EXPECT_FALSE(other->compile(error));
    EXPECT_TRUE(error);
    auto restart = Script::make(Script::restartSource());
    EXPECT_TRUE(restart->compile(error));
    // Pins the script text exactly, including its line breaks and the indentation of four spaces.
    EXPECT_EQ(Script::restartSource(), "tell application \"Cueflow\"\n    restart\nend tell");
}

} // namespace
} // namespace pane::testing
