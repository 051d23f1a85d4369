// The detail sheet: its toolbar, Cancel, and OK with authentication, save and undo.

#include <functional>

#include "platform/SystemBeep.h"
#include "platform/Workspace.h"
#include "support/FakePrompt.h"
#include "ui/Undo.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

// Fixture for driving the detail sheet through the whole pane. A test calls showPane first, since
// it creates the host and the driver that open uses, then open to select an account and bring up
// its sheet. Typing and taps go through `ui`, and an answer for the administrator prompt is
// scripted in `answers` before the tap that asks for it. Results are then read from three sides:
// the sheet, the machine's own records, and what `undoProxy` and `answers->requests` collected.
class DetailSheet : public ViewFixture {
protected:
    // The pane with the host's undo proxy (none when `withUndo` is false) and
    // scripted answers to the administrator prompt.
    void showPane(bool withUndo = true) {
        // The order matters: the host is built from the view and the proxy, and the driver from
        // the host. The fixture keeps the same proxy it hands over, so a test can ask what was
        // registered for undo.
        view = std::make_shared<AccountsView>();
        undoProxy = withUndo ? std::make_shared<UndoProxy>() : nullptr;
        host = std::make_unique<ViewHost>(view, undoProxy);
        ui = std::make_unique<TestDriver>(*host, scheduler);
        answers = std::make_unique<ScriptedPrompt>();
        ui->settle();
    }
    void TearDown() override {
        // The toolbar test calls this before its first showPane, when there is no scripted prompt
        // yet; reset on an empty unique_ptr does nothing, so that is fine.
        answers.reset();
        ViewFixture::TearDown();
    }

    void open(const AccountRef& shown) {
        // Selecting in the controller is what brings the sheet up, so no row is clicked here. The
        // assertion turns a sheet that fails to appear into a failure with the outline printed.
        controller().selectedAccount = shown;
        ui->settle();
        ASSERT_TRUE(ui->sheetShown()) << ui->outline();
    }
    std::string fullName(const std::string& shortName) const {
        // Reads the machine's record and not the view, so a test sees what was really saved. The
        // short name has to exist, as the result is dereferenced at once.
        return machine->userByName(shortName)->fullName;
    }
    // The toolbar's buttons, by title, in order.
    std::vector<std::string> toolbar() const {
        std::vector<std::string> titles;
        for (const auto& button : ui->sheet().all(Role::button))
            titles.push_back(button.title());
        return titles;
    }

    std::shared_ptr<UndoProxy> undoProxy;
    std::unique_ptr<ScriptedPrompt> answers;
};

// `shown` is a function because the accounts exist only after the case's own SetUp and showPane.
// It also receives the controller, so a case can change the state before it returns the account.
struct ToolbarCase {
    std::string what;
    std::function<AccountRef(DetailSheet&, AccountsController&)> shown;
    bool contactCard;
    std::string deleteButton; // "" none
};

} // namespace

TEST_F(DetailSheet, TheToolbarShowsTheContactCardOrTheDeleteButton) {
    const std::vector<ToolbarCase> cases{
        {"own user", [](DetailSheet& t, AccountsController&) { return t.account("zoe"); }, true, ""},
        {"another user", [](DetailSheet& t, AccountsController&) { return t.account("adam"); }, false,
         "Delete User…"},
        {"a group", [](DetailSheet& t, AccountsController&) { return t.account("team"); }, false,
         "Delete Group…"},
        {"the guest", [](DetailSheet&, AccountsController& c) -> AccountRef { return c.guest.peek(); }, false,
         ""},
        {"an invalid account",
         [](DetailSheet&, AccountsController&) -> AccountRef {
             // The object is a User without a record, yet the case expects the group's title: an
             // account of kind invalid gets "Delete Group…".
             auto invalid = std::make_shared<User>(nullptr);
             invalid->setKind(Account::Kind::invalid);
             return invalid;
         },
         false, "Delete Group…"},
        {"another user, nobody logged in",
         [](DetailSheet& t, AccountsController& c) {
             // With no logged-in user to compare with, adam still has to count as somebody else:
             // no contact card, but a delete button.
             c.me = nullptr;
             return t.account("adam");
         },
         false, "Delete User…"},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // GoogleTest has already run SetUp for the test, so each pass tears that down first and
        // builds a fresh machine and pane. The last pass is left for GoogleTest's own TearDown.
        TearDown();
        SetUp();
        showPane();
        // The case's function runs before open is entered, so a change it makes to the controller
        // is in place when the account is selected.
        open(test.shown(*this, controller()));
        const auto sheet = ui->sheet();
        EXPECT_TRUE(sheet.has(Role::helpButton, "")) << ui->outline();
        EXPECT_EQ(sheet.has(Role::button, "Open Contact Card…"), test.contactCard);
        // Both titles are checked in each case, so an empty deleteButton means that neither button
        // may be there, and a wrong title fails twice.
        EXPECT_EQ(sheet.has(Role::button, "Delete User…"), test.deleteButton == "Delete User…");
        EXPECT_EQ(sheet.has(Role::button, "Delete Group…"), test.deleteButton == "Delete Group…");
        EXPECT_EQ(sheet.button("Cancel").shortcut()->description(), "⌘Escape");
        EXPECT_EQ(sheet.button("OK").shortcut()->description(), "Return");
    }
}

TEST_F(DetailSheet, TheDeleteButtonTakesTheControllersStateAndTheHelpOpensTheAccountsTopic) {
    showPane();
    // Zoe's own sheet would show the contact card in place of a delete button. Clearing the
    // logged-in user brings the button up, and it is then disabled because she is the only
    // administrator.
    controller().me = nullptr;
    open(account("zoe"));
    const auto remove = ui->sheet().button("Delete User…");
    EXPECT_FALSE(remove.enabled()) << "the only administrator";
    EXPECT_EQ(remove.help(), "You cannot delete the only administrator on this computer.");
    ui->tap(ui->sheet().find(Role::helpButton, ""));
    // Has to be fatal, because back() on the next line needs at least one element.
    ASSERT_FALSE(help_viewer::openedAnchors().empty());
    EXPECT_EQ(help_viewer::openedAnchors().back(), "accounts-user");
}

TEST_F(DetailSheet, TheInvalidAccountGetsAnEmptyForm) {
    showPane();
    auto invalid = std::make_shared<User>(nullptr);
    invalid->setKind(Account::Kind::invalid);
    open(invalid);
    EXPECT_FALSE(ui->sheet().has(Role::textField, "User name"));
    // The container stays empty although the toolbar test finds buttons on the same kind of sheet,
    // so the toolbar lies outside "detail-sheet".
    EXPECT_TRUE(ui->sheet().identified("detail-sheet").node().children.empty());
}

TEST_F(DetailSheet, CommandEscapeClosesUnchangedAndForgetsTheWindow) {
    showPane();
    open(account("adam"));
    // The controller's reference to the window does not keep it alive, so it can be asked whether
    // the window is gone. It has to be live while the sheet is up and expired after the close.
    EXPECT_FALSE(controller().detailSheetWindow.expired()) << "captured when the sheet came on screen";
    ui->type("User name", "Adam Smith");
    EXPECT_FALSE(ui->pressKey("escape")) << "plain Escape is not the sheet's Cancel";
    EXPECT_TRUE(ui->sheetShown());
    ui->pressKey("escape", command);
    EXPECT_FALSE(ui->sheetShown());
    // Typing changes only the sheet's text. Closing with Command-Escape leaves the record at
    // "Adam" and empties the controller's edited name, so "Adam Smith" does not outlive the sheet.
    EXPECT_EQ(fullName("adam"), "Adam");
    EXPECT_EQ(controller().editedUserName.peek(), "");
    EXPECT_TRUE(controller().detailSheetWindow.expired());
    EXPECT_TRUE(answers->requests.empty());
}

TEST_F(DetailSheet, AShownUserLendsItsPasswordActionUntilTheSheetCloses) {
    showPane();
    // The action is checked before, during and after a user's sheet, so the empty state seen for
    // the group further down is not left over from a sheet that never set it.
    EXPECT_FALSE(controller().showPasswordSheet);
    open(account("adam"));
    EXPECT_TRUE(controller().showPasswordSheet) << "a deep link asking for the password finds it";
    ui->pressKey("escape", command);
    EXPECT_FALSE(controller().showPasswordSheet);

    open(account("team"));
    EXPECT_FALSE(controller().showPasswordSheet) << "a group has no password action";
}

TEST_F(DetailSheet, OkWithoutAChangeClosesWithoutAsking) {
    showPane();
    // Planted with the wrong value on purpose: if it reads false after the sheet opens, the
    // section must have computed it anew. The guest's state below is planted as false for the same
    // reason and has to come back as true.
    controller().changePasswordHidden = true;
    open(account("adam"));
    EXPECT_FALSE(controller().changePasswordHidden.peek())
        << "the user's section computes its password button";
    ui->pressKey("return");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_TRUE(answers->requests.empty());
    controller().guestState = false;
    open(controller().guest.peek());
    EXPECT_TRUE(ui->sheet().has(Role::text, "Guest User"));
    EXPECT_TRUE(controller().guestState.peek()) << "the guest's section refreshes the guest's state";
    ui->tap("OK");
    EXPECT_FALSE(ui->sheetShown());
}

TEST_F(DetailSheet, OkOnAnEmptiedNameBeepsAndKeepsTheSheetWithTheWarning) {
    showPane();
    open(account("adam"));
    ui->type("User name", "");
    // The empty name is caught before authentication, so no prompt is requested, and the sheet
    // stays up with its warning and a single beep.
    ui->tap("OK");
    EXPECT_TRUE(ui->sheetShown());
    EXPECT_EQ(ui->sheet().identified("full-name-warning").title(), "You did not enter a user name.");
    EXPECT_EQ(ui->sheet().identified("full-name-warning").color(), Color::red);
    EXPECT_EQ(system_beep::count(), 1);
    EXPECT_TRUE(answers->requests.empty());
}

TEST_F(DetailSheet, ACancelledPromptKeepsTheSheetAndTheTypedName) {
    showPane();
    open(account("adam"));
    ui->type("User name", "Adam Smith");
    // The answer is scripted before the tap because OK raises the prompt. Cancelling keeps the
    // sheet and the typed text, while the record and the undo list stay untouched.
    answers->cancel();
    ui->tap("OK");
    EXPECT_TRUE(ui->sheetShown());
    EXPECT_EQ(ui->sheet().textField("User name").value(), "Adam Smith");
    EXPECT_EQ(fullName("adam"), "Adam");
    EXPECT_FALSE(undoProxy->canUndo());
}

TEST_F(DetailSheet, AFailedPromptClosesTheSheetAndSavesNothing) {
    showPane();
    open(account("adam"));
    ui->type("User name", "Adam Smith");
    // Elsewhere zoe authenticates with "zoe-pw", so this prompt is answered but the authentication
    // fails. Unlike a cancelled prompt, a failed one closes the sheet; the typed name is dropped
    // and nothing is registered for undo.
    answers->answerWith("zoe", "wrong");
    ui->tap("OK");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(fullName("adam"), "Adam");
    EXPECT_FALSE(undoProxy->canUndo());
}

TEST_F(DetailSheet, ASavedNameIsUndoneOnlyAfterAnotherAuthentication) {
    showPane();
    open(account("adam"));
    ui->type("User name", "Adam Smith");
    answers->answerWith("zoe", "zoe-pw");
    ui->tap("OK");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(fullName("adam"), "Adam Smith");
    // The record already holds the new name at this point. The account's model follows only when
    // the scheduled work has run, so the displayName check has to come after it.
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(account("adam")->displayName.peek(), "Adam Smith") << "the row follows the directory";
    ASSERT_TRUE(undoProxy->canUndo());
    EXPECT_EQ(undoProxy->undoActionName(), "editing user name to Adam Smith");

    // The undo raises a prompt of its own, which makes two requests: one for OK, one for the undo.
    // Cancelling the second leaves "Adam Smith" in place and still uses the action up, so the undo
    // cannot be tried again.
    answers->cancel();
    ui->undo();
    EXPECT_EQ(fullName("adam"), "Adam Smith") << "a cancelled prompt restores nothing";
    EXPECT_FALSE(undoProxy->canUndo()) << "the action is spent";
    EXPECT_EQ(answers->requests.size(), 2u);
}

TEST_F(DetailSheet, UndoingAGroupNameAsksAgainAndPutsTheOldNameBack) {
    showPane();
    open(account("team"));
    ui->type("Group name", "The Team");
    answers->answerWith("zoe", "zoe-pw");
    ui->tap("OK");
    EXPECT_EQ(machine->groupByName("team")->realName, "The Team");
    EXPECT_EQ(undoProxy->undoActionName(), "editing group name to The Team");
    // Saving and undoing authenticate separately, so an answer is scripted for each. With both
    // accepted, the name goes from "Team" to "The Team" and back, with two requests in all.
    answers->answerWith("zoe", "zoe-pw");
    ui->undo();
    EXPECT_EQ(machine->groupByName("team")->realName, "Team");
    EXPECT_EQ(answers->requests.size(), 2u);
}

TEST_F(DetailSheet, WithoutAnUndoProxyTheNameIsSavedAllTheSame) {
    // The host gets a null proxy. Saving must not depend on having somewhere to register the undo,
    // and `undoProxy` is null here, so this test may not read it.
    showPane(false);
    open(account("adam"));
    ui->type("User name", "Adam Smith");
    answers->answerWith("zoe", "zoe-pw");
    ui->tap("OK");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(fullName("adam"), "Adam Smith");
}

TEST_F(DetailSheet, ASelectionEmptiedWhileThePromptIsUpSavesNothing) {
    showPane();
    open(account("adam"));
    ui->type("User name", "Adam Smith");
    // No answer is scripted, so the prompt stays up and `answers->open` holds the callback that
    // will answer it later.
    ui->tap("OK");
    ASSERT_TRUE(answers->open) << "the prompt is up";
    // Emptying the selection closes the sheet while the prompt is still waiting, so the answer
    // below arrives with no account selected.
    controller().selectedAccount = nullptr;
    ui->settle();
    EXPECT_FALSE(ui->sheetShown());
    // The late answer carries the right name and password, so a missing selection is the only
    // thing that can stop the save.
    PromptAnswer answer;
    answer.cancelled = false;
    answer.userName = "zoe";
    answer.password = Secret("zoe-pw");
    answers->open(std::move(answer));
    // Runs whatever the answer set off. Without this, the checks below could pass simply because a
    // late save had not happened yet.
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(fullName("adam"), "Adam");
    EXPECT_FALSE(undoProxy->canUndo());
    EXPECT_FALSE(ui->sheetShown());
}

TEST_F(DetailSheet, AWriteTheDirectoryRefusesIsLoggedAndRegistersNoUndo) {
    showPane();
    // Gives the machine a file, so that a change to a record has to be saved and reaches the hook
    // set below. This first save has to succeed, which is why the hook comes later.
    machine->saveTo(folder / "machine.json");
    machine->setFile(folder / "machine.json");
    open(account("bea"));
    ui->type("User name", "Bea Smith");
    Machine::setSaveHookForTesting(
        [](const std::filesystem::path&) { throw std::runtime_error("disk full"); });
    answers->answerWith("zoe", "zoe-pw");
    ui->tap("OK");
    // The hook is static and would outlive this test, so it is taken out as soon as OK has been
    // handled, before the checks.
    Machine::setSaveHookForTesting(nullptr);
    EXPECT_FALSE(ui->sheetShown());
    // The failed save must not leave half a change behind: the record still reads "Bea", no undo
    // is offered for a name that was not written, and the error is logged.
    EXPECT_EQ(fullName("bea"), "Bea");
    EXPECT_FALSE(undoProxy->canUndo());
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not save the account's name")) << log.joined();
}

TEST_F(DetailSheet, AnInvalidCharacterTypedIsRefusedWithABeep) {
    showPane();
    open(account("adam"));
    // The colon is the character refused: the field still reads "Adam" afterwards, with one beep
    // for the attempt.
    ui->type("User name", "Ad:am");
    EXPECT_EQ(ui->sheet().textField("User name").value(), "Adam");
    EXPECT_EQ(system_beep::count(), 1);
}

TEST_F(DetailSheet, OwnSheetOpensTheContactCard) {
    showPane();
    open(account("zoe"));
    ui->tap("Open Contact Card…");
    ASSERT_EQ(workspace::openedURLs().size(), 1u);
    // rfind with position 0 can match only at the start, so a result of 0 means the URL begins
    // with this scheme. The rest of the URL is left open.
    EXPECT_EQ(workspace::openedURLs()[0].rfind("velmora-contacts://", 0), 0u);
}

TEST_F(DetailSheet, ARowBeingDeletedLosesItsInfoButtonAndMenuUntilTheDeletionEnds) {
    showPane();
    const auto bea = account("bea");
    // Looks the row up again at each use, so every check sees the tree as the last settle left it
    // and not a row found earlier.
    const auto row = [&] { return ui->pane().withinId("users").byId(*bea->id.peek()); };
    // Only the model's flag is set and no deletion is run, so the test can end the "deletion" by
    // clearing the flag. The search for "Info" is limited to this one row.
    bea->pendingDeletion = true;
    ui->settle();
    EXPECT_FALSE(Scope({row().ref()}).has(Role::button, "Info"));
    EXPECT_FALSE(ui->contextMenu(row()).has(Role::button, "Advanced Options…"));
    bea->pendingDeletion = false;
    ui->settle();
    EXPECT_TRUE(Scope({row().ref()}).has(Role::button, "Info"));
    EXPECT_TRUE(ui->contextMenu(row()).has(Role::button, "Advanced Options…"));
    EXPECT_EQ(row().layout("contentShape"), "rectangle");
}

TEST_F(DetailSheet, TheGuestRowOpensItsSheetAndHasAnEmptyMenu) {
    showPane();
    // The guest's id may be empty; its row is then looked up as "guest".
    const auto guestRow =
        ui->pane().withinId("users").byId(controller().guest.peek()->id.peek().value_or("guest"));
    EXPECT_TRUE(ui->contextMenu(guestRow).all(Role::button).empty());
    ASSERT_TRUE(ui->tap(Scope({guestRow.ref()}).find(Role::button, "Info")));
    EXPECT_TRUE(ui->sheetShown());
}

TEST_F(DetailSheet, ACancelledAdvancedOptionsPromptLoadsNothing) {
    showPane();
    const auto row = ui->pane().withinId("users").byId(*account("adam")->id.peek());
    answers->cancel();
    ui->tap(ui->contextMenu(row).button("Advanced Options…"));
    // The shared controller is filled only once authentication succeeds, so after a cancelled
    // prompt it has no account and the advanced view's flag stays false.
    EXPECT_FALSE(AccountAdvancedController::shared().account);
    EXPECT_FALSE(view->showUserAdvancedView.peek());
}
