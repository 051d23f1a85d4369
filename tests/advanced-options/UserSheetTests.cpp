/*
 * Drives the user sheet with simulated taps, typing, file choices and alert buttons, then checks
 * the model, the simulated machine, the log and the root's dismissal counters. Each test opens the
 * sheet for one account before it edits, so edits start from what was loaded for that account.
 * Typed values land in the model first; the machine's record changes only after OK and an answered
 * administrator prompt. The prompt therefore has to be scripted before OK is tapped.
 */
#include "SheetFixture.h"
#include "advanced-options/UserAdvancedView.h"
#include "platform/Workspace.h"

namespace pane::testing {
namespace {

using ui::Role;
using UserSheet = SheetFixture;

TEST_F(UserSheet, AUserWithoutRecordCanOnlyBeCancelled) {
    auto recordless = std::make_shared<User>(nullptr);
    // The kind has to be set by hand, because without a record there is nothing to derive standard
    // from.
    recordless->setKind(Account::Kind::standard);
    openUser(recordless);
    EXPECT_FALSE(ui->textField("Full name").enabled());
    EXPECT_EQ(ui->textField("User ID").value(), "");
    EXPECT_FALSE(ui->button("OK").enabled());
    // The return key must be refused as well, or the keyboard would get past the disabled OK
    // button.
    EXPECT_FALSE(ui->pressKey("return"));
    EXPECT_TRUE(ui->tap("Cancel"));
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(root->userDismissed, 1);
}

TEST_F(UserSheet, ShowsTheRecordAndLocksOnlyTheNameOfTheAuthenticatedAdministrator) {
    // Set before the sheet opens. The name matches the account being edited, which locks the User
    // name field while Full name stays editable.
    Authentication::unlockUserName = "adam";
    openUser(user("adam"));
    EXPECT_TRUE(ui->sheet().has(Role::text, "“Adam”"));
    EXPECT_EQ(ui->textField("User ID").value(), "502");
    EXPECT_EQ(ui->textField("Group").value(), "staff");
    EXPECT_FALSE(ui->textField("User name").enabled());
    EXPECT_TRUE(ui->textField("Full name").enabled());
    EXPECT_EQ(ui->picker("Login shell").selectedOption(), "/bin/zsh");
    EXPECT_FALSE(ui->sheet().has(Role::text, "Auth.Authority"));
}

TEST_F(UserSheet, TheCurrentUsersLinkedAccountsCannotBeEditedButItsAliasesCan) {
    openUser(user("zoe"));
    const auto linked = ui->identified("velmora-accounts");
    EXPECT_FALSE(linked.enabled());
    EXPECT_FALSE(ui->identified("add-velmora-id").enabled());
    EXPECT_TRUE(ui->identified("add-alias").enabled());
}

TEST_F(UserSheet, TheUserIDFieldKeepsItsValueForTextThatIsNoNumber) {
    openUser(user("adam"));
    struct Case {
        std::string typed;
        std::int64_t uid;
    };
    // The cases run in order on one sheet and build on each other: 512 is taken, then the empty
    // text, 5x and 1,000 each leave 512 standing, and -2 replaces it, so negative IDs count as
    // numbers. Another order would need other expected values.
    for (const auto& c :
         {Case{"512", 512}, Case{"", 512}, Case{"5x", 512}, Case{"1,000", 512}, Case{"-2", -2}}) {
        ui->type("User ID", c.typed);
        EXPECT_EQ(model().uid.peek(), c.uid) << c.typed;
    }
}

TEST_F(UserSheet, TheShellChooserAddsTheChosenShellOrLogsItsFailure) {
    openUser(user("adam"));
    ui->tap(ui->identified("choose-shell"));
    ASSERT_TRUE(ui->chooseFile("/opt/tcsh"));
    EXPECT_EQ(ui->picker("Login shell").selectedOption(), "/opt/tcsh");
    // A shell that was not yet offered is appended to the end of the list as well as selected.
    EXPECT_EQ(model().shells.peek().back().path, "/opt/tcsh");

    ui->tap(ui->identified("choose-shell"));
    ASSERT_TRUE(ui->cancelFileChooser());
    EXPECT_EQ(model().loginShell.peek()->path, "/opt/tcsh");

    ui->tap(ui->identified("choose-shell"));
    // This path is relative, so the choice fails: the error is logged and the shell chosen earlier
    // stays.
    ASSERT_TRUE(ui->chooseFile("bin/sh"));
    EXPECT_EQ(model().loginShell.peek()->path, "/opt/tcsh");
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not choose shell: "));
}

TEST_F(UserSheet, TheFolderChooserReplacesTheHomeFolder) {
    openUser(user("adam"));
    ui->tap(ui->identified("choose-home-directory"));
    ASSERT_TRUE(ui->chooseFile("/Users/elsewhere"));
    EXPECT_EQ(ui->textField("Home directory").value(), "/Users/elsewhere");
    ui->tap(ui->identified("choose-home-directory"));
    // A relative folder fails like a relative shell does, and the earlier folder must survive the
    // failure.
    ASSERT_TRUE(ui->chooseFile("elsewhere"));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not choose home directory: "));
    EXPECT_EQ(model().homeDirectory.peek(), "/Users/elsewhere");
}

TEST_F(UserSheet, AddingARowSelectsItAndRemoveTakesTheSelection) {
    openUser(user("max"));
    EXPECT_FALSE(ui->identified("remove-alias").enabled());
    ui->tap(ui->identified("create-velmora-account"));
    EXPECT_EQ(workspace::openedURLs(), std::vector<std::string>{UserAdvancedView::velmoraAccountSite});
    ui->tap(ui->identified("add-velmora-id"));
    // Looked up by id and by title, so a button that had merely lost its id would still be
    // noticed.
    EXPECT_FALSE(ui->sheet().hasId("create-velmora-account") ||
                 ui->sheet().has(Role::button, "Create Velmora Account"));
    const auto table = ui->sheet().within(ui->identified("velmora-accounts"));
    ASSERT_EQ(table.all(Role::row).size(), 1u);
    EXPECT_TRUE(table.all(Role::row)[0].node().selected);

    ui->tap(ui->identified("add-alias"));
    ui->tap(ui->identified("add-alias"));
    auto rows = ui->sheet().within(ui->identified("aliases")).all(Role::row);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].node().selected);
    EXPECT_TRUE(rows[1].node().selected);
    // Adding the second alias moved the selection to it. Toggling the first row adds that one to
    // the selection, which is why a single remove empties the list below.
    ui->toggle(rows[0]);
    ui->type(ui->sheet().within(ui->identified("aliases")).all(Role::textField)[0], "maxi");
    EXPECT_EQ(model().aliases.peek()[0]->value.peek(), "maxi");
    ui->tap(ui->identified("remove-alias"));
    EXPECT_TRUE(model().aliases.peek().empty());
    // The selection stays; removing ids that are gone removes nothing.
    EXPECT_TRUE(ui->identified("remove-alias").enabled());
}

TEST_F(UserSheet, OKSavesThenCloses) {
    openUser(user("adam"));
    ui->type("Full name", "Adam Smith");
    std::string savedWhenClosed;
    // Reads the machine's record at the moment the sheet's flag changes. Finding the new name
    // there proves that the save came before the close, which the final state alone could not
    // show.
    const auto subscription =
        root->showUser.subscribe([&] { savedWhenClosed = machine->userByName("adam")->fullName; });
    okAsAdministrator();
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(savedWhenClosed, "Adam Smith");
    EXPECT_EQ(root->userDismissed, 1);
}

TEST_F(UserSheet, ACancelledAuthenticationLeavesTheSheetOpenAndNothingSaved) {
    openUser(user("adam"));
    ui->type("Full name", "Adam Smith");
    // A cancelled prompt is no dismissal: the sheet stays open and the typed name is not written.
    prompt.cancel();
    ui->tap("OK");
    EXPECT_TRUE(ui->sheetShown());
    EXPECT_EQ(machine->userByName("adam")->fullName, "Adam");
    EXPECT_EQ(root->userDismissed, 0);
}

TEST_F(UserSheet, MovingTheCurrentUsersHomeAsksToRestartAndItsOKClosesThenSaves) {
    openUser(user("zoe"));
    ui->type("Home directory", "/Users/zoe2");
    okAsAdministrator();
    ASSERT_TRUE(ui->alertShown());
    EXPECT_EQ(ui->alert().title(),
              "To use the folder you specified as your home folder, you must restart your computer.");
    // Authentication has succeeded by now, yet nothing is written until the alert is answered.
    EXPECT_EQ(machine->userByName("zoe")->home, "/Users/zoe");
    std::string homeWhenClosed;
    // The order is the reverse of a plain save: when the flag changes the record still says
    // /Users/zoe, and /Users/zoe2 is stored afterwards.
    const auto subscription =
        root->showUser.subscribe([&] { homeWhenClosed = machine->userByName("zoe")->home; });
    ui->pressAlertButton("OK");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(homeWhenClosed, "/Users/zoe");
    EXPECT_EQ(machine->userByName("zoe")->home, "/Users/zoe2");
    EXPECT_EQ(restarts.size(), 1u);
    EXPECT_EQ(root->userDismissed, 1);
}

TEST_F(UserSheet, TheRestartAlertsCancelClosesWithoutSaving) {
    openUser(user("zoe"));
    ui->type("Home directory", "/Users/zoe2");
    okAsAdministrator();
    ASSERT_TRUE(ui->alertShown());
    // Unlike a cancelled prompt, cancelling here closes the sheet; the new folder is dropped and
    // no restart is requested.
    ui->pressAlertButton("Cancel");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(machine->userByName("zoe")->home, "/Users/zoe");
    EXPECT_TRUE(restarts.empty());
    EXPECT_EQ(root->userDismissed, 1);
}

TEST_F(UserSheet, TheDismissActionRunsOnceWhenTheHostClosesTheSheet) {
    openUser(user("adam"));
    // Clearing the flag from outside, without any button, must still run the dismiss action, and
    // only that of the user sheet.
    root->showUser.set(false);
    ui->settle();
    EXPECT_EQ(root->userDismissed, 1);
    EXPECT_EQ(root->groupDismissed, 0);
}

} // namespace
} // namespace pane::testing
