/*
 * Exercises the shared edit model without saving: the group lookup tables, the refusal of names as
 * they are typed, the shell list, the alias and linked-name rows, the reset and the authority row.
 * Group queries and put-backs of refused text run as queued tasks, so an assertion before
 * runUntilIdle sees a different state from one after it. Test overrides are installed before the
 * first call of model(), and tests that need a second fresh model reset the process state midway.
 */
#include <filesystem>

#include "AdvancedFixture.h"
#include "platform/IdentityQueries.h"
#include "platform/SystemBeep.h"
#include "platform/sections/LoginShellsSection.h"

namespace pane::testing {
namespace {

using EditModel = AdvancedFixture;

TEST_F(EditModel, TheGroupTablesAreEmptyUntilTheQueryReportsThenHoldEveryLocalGroup) {
    // 4294967294 is 2^32 - 2; a signed 32-bit number would turn it into -2.
    machine->addGroup(GroupData{"9E1B2A3C-0000-4000-8000-000000000001", "nobody", "", 4294967294, {}, {}});
    auto& controller = model();
    EXPECT_TRUE(controller.gidToName.empty());
    EXPECT_TRUE(controller.nameToGID.empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.gidToName.at(20), "staff");
    EXPECT_EQ(controller.nameToGID.at("team"), 600);
    // IDs above the signed 32-bit range stay positive.
    EXPECT_EQ(controller.gidToName.at(4294967294), "nobody");
    EXPECT_EQ(controller.nameToGID.at("nobody"), 4294967294);
}

TEST_F(EditModel, TheTablesAreRebuiltAsGroupsAreAddedRenamedAndRemoved) {
    auto& controller = model();
    scheduler.runUntilIdle();
    machine->addGroup(GroupData{"9E1B2A3C-0000-4000-8000-000000000002", "crew", "", 700, {}, {}});
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.nameToGID.at("crew"), 700);
    auto staff = *machine->groupByName("staff");
    staff.name = "people";
    machine->updateGroup(staff);
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.gidToName.at(20), "people");
    // The old name must go as well: if the rename were only merged into the table, "staff" would
    // still resolve to 20.
    EXPECT_FALSE(controller.nameToGID.contains("staff"));
    machine->removeGroup("9E1B2A3C-0000-4000-8000-000000000002");
    scheduler.runUntilIdle();
    EXPECT_FALSE(controller.gidToName.contains(700));
}

TEST_F(EditModel, OfTwoGroupsSharingANameOrAnIDTheLaterWinsAndOneWithoutNameIsLeftOut) {
    // Entries are applied in order. "staff" maps to 20 and then to 30, while ID 30 maps to "staff"
    // and then to "other". The two tables are therefore not inverses of each other: 20 still gives
    // "staff", but "staff" gives 30.
    identity_queries::setGroupResultsForTesting(std::vector<GroupIdentity>{
        {20, "staff"}, {30, "staff"}, {30, "other"}, {40, std::nullopt}, {4294967295u, "max"}});
    auto& controller = model();
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.nameToGID.at("staff"), 30);
    EXPECT_EQ(controller.gidToName.at(20), "staff");
    EXPECT_EQ(controller.gidToName.at(30), "other");
    EXPECT_FALSE(controller.gidToName.contains(40));
    EXPECT_EQ(controller.nameToGID.at("max"), 4294967295);
}

TEST_F(EditModel, AQueryErrorIsLoggedAndTheTablesStayEmpty) {
    identity_queries::Failures failures;
    failures.groupQueryError = IdentityQueryError{"D", 7, "gone"};
    // Set before model() is first called, so that the model's first group query meets the failure.
    identity_queries::setFailuresForTesting(failures);
    auto& controller = model();
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller.gidToName.empty());
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not lookup group: error domain D, code 7, gone."));
}

TEST_F(EditModel, ARefusedNameBeepsAndComesBackAfterTheMainQueueRuns) {
    auto& controller = model();
    controller.userName.set("adam");
    scheduler.runUntilIdle();
    controller.userName.set("adam smith");
    EXPECT_EQ(system_beep::count(), 1);
    // The refusal does not change the text during the set; the old text returns in a queued task.
    EXPECT_EQ(controller.userName.peek(), "adam smith");
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.userName.peek(), "adam");
    // Still one beep: putting "adam" back is not checked as if it had been typed.
    EXPECT_EQ(system_beep::count(), 1);

    // Setting the same text again, clearing a field and entering a number as the group name are
    // all accepted without a beep.
    controller.userName.set("adam2");
    controller.userName.set("adam2");
    controller.fullName.set("");
    controller.groupName.set("20");
    EXPECT_EQ(system_beep::count(), 1);
}

TEST_F(EditModel, APutBackOnlyReplacesTheRefusedTextAndIsNotCheckedAgain) {
    // Every text is refused: a loaded name the rule refuses must not bounce back and forth.
    AccountAdministration::setNameChecksForTesting([](const std::string&) { return false; });
    auto& controller = model();
    scheduler.runUntilIdle();
    // "one" is refused and queues a return to the text before it; "two" is refused and queues a
    // return to "one". The first task finds "two" instead of "one" and does nothing, the second
    // finds "two" and puts "one" back. That makes two tasks and two beeps.
    controller.groupName.set("one");
    controller.groupName.set("two");
    // "one" is put back over "two" unchecked, and nothing bounces further.
    EXPECT_EQ(scheduler.runUntilIdle(), 2);
    EXPECT_EQ(controller.groupName.peek(), "one");
    EXPECT_EQ(system_beep::count(), 2);

    controller.fullName.set("Ana");
    scheduler.runUntilIdle();
    // The colon is refused and a return to "Ana" is queued, but by then the field holds "Ana Lee",
    // which the task must not overwrite. That "Ana Lee" stays also shows that the replaced name
    // check does not govern full names.
    controller.fullName.set("A:na");
    controller.fullName.set("Ana Lee"); // typed on before the put-back ran
    scheduler.runUntilIdle();
    EXPECT_EQ(controller.fullName.peek(), "Ana Lee");
}

TEST_F(EditModel, SetLoginShellSelectsAKnownShellAndAppendsAnUnknownOne) {
    struct Case {
        std::string path;
        std::size_t shellsAfter;
    };
    for (const auto& c : {Case{"/bin/zsh", 2}, Case{"/opt/fish", 3}}) {
        auto& controller = model();
        controller.shells.set({{"/bin/bash", "/bin/bash"}, {"/bin/zsh", "/bin/zsh"}});
        {
            // The inner scope ends the counter's life before the reset at the end of the loop
            // discards the model it watches. Selecting a shell that is already listed must leave
            // the list silent; appending one notifies once.
            NotificationCounter shells(controller.shells);
            controller.setLoginShell(c.path);
            EXPECT_EQ(shells.count(), c.shellsAfter == 3 ? 1 : 0);
        }
        EXPECT_EQ(controller.shells.peek().size(), c.shellsAfter) << c.path;
        EXPECT_EQ(controller.shells.peek().back().path, c.shellsAfter == 3 ? c.path : "/bin/zsh");
        EXPECT_EQ(controller.loginShell.peek(), (Shell{c.path, c.path}));
        resetProcessStateForTesting();
    }
}

TEST_F(EditModel, TheSystemShellListComesFromTheMachineOrTheUsualList) {
    EXPECT_EQ(model().defaultShells().back(), (Shell{"/bin/zsh", "/bin/zsh"}));
    // Makes the next model() start afresh, so it reads the shell section set below.
    resetProcessStateForTesting();
    machine->setSection(LoginShellsSection{{"/bin/sh", "/bin/sh"}});
    const auto shells = model().defaultShells();
    ASSERT_EQ(shells.size(), 2u); // duplicates kept
    EXPECT_EQ(shells[0], (Shell{"/bin/sh", "/bin/sh"}));
}

TEST_F(EditModel, NewAliasesCountDownFromMinusOneAndEveryRowOperationNotifies) {
    auto& controller = model();
    // Five notifications are expected: two additions, the removal of nothing, the removal of the
    // unknown 42 and the removal of -1. Removals that change nothing notify too.
    NotificationCounter aliases(controller.aliases);
    // Negative numbers keep new rows apart from stored aliases, whose value identifiers are
    // positive, such as 7 and 9.
    EXPECT_EQ(controller.addAlias(), -1);
    EXPECT_EQ(controller.addAlias(), -2);
    EXPECT_EQ(controller.aliases.peek().back()->value.peek(), "New Alias");
    controller.removeAliases({});
    controller.removeAliases({42});
    EXPECT_EQ(controller.aliases.peek().size(), 2u);
    controller.removeAliases({-1});
    // The remaining row keeps -2; rows are not renumbered after a removal.
    EXPECT_EQ(controller.aliases.peek().front()->id, -2);
    EXPECT_EQ(aliases.count(), 5);

    const auto id = controller.addVelmoraID();
    EXPECT_EQ(controller.velmoraIDs.peek().back()->id, id);
    controller.removeVelmoraIDs({id});
    EXPECT_TRUE(controller.velmoraIDs.peek().empty());
    // Rows added by hand do not enter the cached copies, which stand for what was loaded.
    EXPECT_TRUE(controller.cachedVelmoraIDs.empty());
}

TEST_F(EditModel, RowsCompareAsTheModelNeeds) {
    VelmoraID a("ana@example.com"), b("ana@example.com"), c("bo@example.com");
    EXPECT_NE(a.id, b.id);
    // Linked-name rows are equal by address although their ids differ, which lets an edited row be
    // compared with its separately created cached copy. Alias rows with the same text but
    // different identifiers are different, because saving addresses aliases by identifier.
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hashValue(), b.hashValue());
    EXPECT_FALSE(a == c);
    Alias one(1, "ana"), two(2, "ana"), same(1, "ana");
    EXPECT_FALSE(one == two);
    EXPECT_TRUE(one == same);
    EXPECT_EQ(one.hashValue(), same.hashValue());
    EXPECT_NE((Shell{"/bin/sh", "/bin/sh"}), (Shell{"/bin/sh", "/bin/bash"}));
}

TEST_F(EditModel, ResetSelectsTheFirstShellOrNone) {
    auto& controller = model();
    controller.loginShell.set(Shell{"/bin/zsh", "/bin/zsh"});
    controller.resetInfo();
    // With an empty shell list nothing can be selected, so the earlier choice is cleared instead
    // of kept.
    EXPECT_FALSE(controller.loginShell.peek());
    controller.shells.set({{"/bin/bash", "/bin/bash"}, {"/bin/zsh", "/bin/zsh"}});
    controller.resetInfo();
    EXPECT_EQ(controller.loginShell.peek()->path, "/bin/bash");
}

TEST_F(EditModel, TheAuthorityRowIsShownOnlyWithTheInternalFolder) {
    EXPECT_FALSE(model().showAuthAuthority.peek());
    resetProcessStateForTesting();
    // A plain file of that name is not enough; only a folder shows the row.
    writeFile(folder / "VelmoraInternal", "a file");
    EXPECT_FALSE(model().showAuthAuthority.peek());
    // The row's state was already set for the current model, so a fresh one is needed to look at
    // the folder again.
    resetProcessStateForTesting();
    // A directory cannot be created while a file holds the same name.
    std::filesystem::remove(folder / "VelmoraInternal");
    std::filesystem::create_directory(folder / "VelmoraInternal");
    EXPECT_TRUE(model().showAuthAuthority.peek());
}

} // namespace
} // namespace pane::testing
