// Sheets, alerts, dialogs and file choosers; windows and the environment.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "ui/Elements.h"
#include "ui/JsonRenderer.h"
#include "ui/TestDriver.h"
#include "ui/Undo.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::ui;

namespace {

// Accounts are passed around as shared pointers, so the root's list, an open sheet and a
// registered undo action all work on one object: a rename in the sheet shows up in accounts[0].
// The name is a plain string, not a State, so assigning it tells no view by itself.
struct Account {
    std::string name;
};

// Stands for the content of an item sheet. Its buttons and its appear hook leave their results in
// public fields, which a test reads through a pointer it took earlier, even after the sheet has
// closed.
class DetailSheet final : public View {
public:
    explicit DetailSheet(std::shared_ptr<Account> shownAccount) : account(std::move(shownAccount)) {}
    Element body() override {
        return Form({Verbatim("Details of " + account->name),
                     Button(Verbatim("Options…"), [this] { showOptions.set(true); }),
                     Button(Verbatim("Capture"),
                            [this] {
                                // The callback gets a strong pointer but only a weak one is
                                // stored, so the view never keeps its window alive. Once the sheet
                                // has closed the callback still runs, with a null window.
                                environment().withCurrentWindow(
                                    [this](std::shared_ptr<Window> window) { captured = window; });
                            }),
                     Button(Verbatim("Rename"),
                            [this] {
                                // The old name has to be copied before the next line overwrites
                                // it; for "ana" the undo action then writes "ana" back.
                                const std::string old = account->name;
                                account->name = "renamed";
                                // Without an undo proxy the rename still happens and simply cannot
                                // be undone. The action holds the account itself rather than this
                                // view, so it still works when the sheet is gone.
                                if (auto undo = environment().undoProxy)
                                    undo->registerUndo({"editing user name to renamed", std::nullopt,
                                                        [account = account, old] { account->name = old; }});
                            })})
            .sheet(bind(showOptions),
                   [this] {
                       // Done closes the options sheet only by writing false to the state the
                       // sheet is bound to; nothing closes the window directly.
                       return Form({Verbatim("Options")})
                           .toolbar(
                               {ToolbarItem(ToolbarPlacement::confirmationAction,
                                            Button(Verbatim("Done"), [this] { showOptions.set(false); }))});
                   })
            .onAppear([this] {
                // Records the window on appearing, with no tap needed, so a test can check which
                // window the sheet got as soon as it is shown.
                environment().withCurrentWindow(
                    [this](std::shared_ptr<Window> window) { appearedIn = window; });
            });
    }
    std::shared_ptr<Account> account;
    // Belongs to this one view instance, so a sheet made for another account starts with its
    // options closed.
    State<bool> showOptions{false};
    // Weak on purpose: expired() can only report that the window is gone if this view does not own
    // it.
    std::weak_ptr<Window> captured;
    std::weak_ptr<Window> appearedIn;
};

// Every presentation here hangs on a state of its own: a button sets the state, and closing the
// presentation resets it. The counters and the chosen string record which callbacks ran, so a test
// can tell a button's action from a mere close.
class RootView final : public View {
public:
    Element body() override {
        std::vector<Element> rows;
        // The loop variable is a reference, but the lambda captures a copy of the shared pointer,
        // which stays valid when the button is tapped long after this body has returned.
        for (const auto& account : accounts)
            rows.push_back(Button(Verbatim(account->name), [this, account] {
                               selected.set(account);
                           }).id(account->name));
        return Form({Section(std::move(rows), Verbatim("Users")),
                     Button(Verbatim("Delete Group…"), [this] { showAlert.set(true); }),
                     Button(Verbatim("Make Admin"), [this] { showDialog.set(true); }),
                     Button(Verbatim("Import…"), [this] { showChooser.set(true); }),
                     Button(Verbatim("Fail"), [this] { showError.set(true); })})
            .sheet<std::shared_ptr<Account>>(
                Binding<std::shared_ptr<Account>>([this] { return selected.get(); },
                                                  [this](std::shared_ptr<Account> account) {
                                                      // Counts only the writes that come through the
                                                      // binding. A row's button and the tests set the
                                                      // selected state directly and leave this number
                                                      // alone.
                                                      ++selectionWrites;
                                                      selected.set(std::move(account));
                                                  }),
                [this](const std::shared_ptr<Account>& account) {
                    // The factory keeps its own copy of the item, so the sheet it makes stays tied
                    // to the account it was opened for, whatever is selected later.
                    return Child<DetailSheet>([account] { return std::make_shared<DetailSheet>(account); });
                },
                [this] { ++dismissals; })
            .alert("Are you sure you want to delete the group “staff”?", bind(showAlert),
                   {{Verbatim("Delete Group").foregroundColor(Color::red), ButtonRole::destructive,
                     [this] { ++deleted; }},
                    {Verbatim("Cancel"), ButtonRole::cancel, {}, KeyboardShortcut::defaultAction()}},
                   "The group “staff” will be deleted permanently.")
            .confirmationDialog("Are you sure?", bind(showDialog),
                                {{Verbatim("Yes"), ButtonRole::none, [this] { ++yes; }},
                                 {Verbatim("No"), ButtonRole::cancel, {}}})
            .fileChooser("Choose a picture", bind(showChooser), {"public.image"},
                         [this](std::optional<std::string> path) { chosen = path.value_or("(none)"); })
            .alert("Unable to delete the user account ana", bind(showError));
    }

    // The order matters to the tests: index 0 is ana and index 1 is ben.
    std::vector<std::shared_ptr<Account>> accounts{std::make_shared<Account>(Account{"ana"}),
                                                   std::make_shared<Account>(Account{"ben"})};
    // Null means that no item sheet is shown; any other value is the item the sheet shows.
    State<std::shared_ptr<Account>> selected{nullptr};
    State<bool> showAlert{false}, showDialog{false}, showChooser{false}, showError{false};
    int selectionWrites = 0, dismissals = 0, deleted = 0, yes = 0;
    // Empty until the chooser answers. A cancelled chooser gives "(none)", so it differs both from
    // a chosen path and from a callback that never ran.
    std::string chosen;
};

// Members are built in the order written, and each needs earlier ones: the host takes the root and
// the undo proxy, the driver takes the host and the scheduler. Keep that order when adding
// members. The proxy is shared with the host so that a test can inspect it directly.
struct PresentationTest : ::testing::Test {
    TestScheduler scheduler;
    std::shared_ptr<UndoProxy> undo = std::make_shared<UndoProxy>();
    std::shared_ptr<RootView> root = std::make_shared<RootView>();
    ViewHost host{root, undo};
    TestDriver ui{host, scheduler};

    // Looks through the view nodes of the sheet in front and returns the first that is a
    // DetailSheet, or null. Call it before the options sheet opens, since that one is then in
    // front. The strong pointer it returns keeps the view readable after its sheet has closed.
    std::shared_ptr<DetailSheet> detail() const {
        for (const auto& view : ui.sheet().all(Role::view))
            if (auto sheet = std::dynamic_pointer_cast<DetailSheet>(view.node().view))
                return sheet;
        return nullptr;
    }
};

} // namespace

TEST_F(PresentationTest, AnItemSheetShowsItsItemInAWindowOfItsOwnAndClosingClearsTheItem) {
    ASSERT_TRUE(ui.tap("ben"));
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_TRUE(ui.sheet().has(Role::text, "Details of ben"));
    EXPECT_FALSE(ui.tap(ui.pane().button("ana"))) << "the pane behind the sheet cannot be used";

    auto sheet = detail();
    ASSERT_TRUE(sheet);
    auto window = sheet->appearedIn.lock();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->number(), ui.frontWindow());
    // The sheet has a window number of its own, different from the pane's, so window actions taken
    // inside it do not reach the pane's window.
    EXPECT_NE(window->number(), host.window()->number());

    ASSERT_TRUE(ui.dismiss());
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(root->selected.peek(), nullptr);
    EXPECT_EQ(root->dismissals, 1);
    // The test still holds the window here, so this checks that closing marks it closed, apart
    // from the object being destroyed.
    EXPECT_FALSE(window->isOpen());
    // The test's own strong pointer must go first, or the weak one could not expire.
    window.reset();
    EXPECT_TRUE(sheet->appearedIn.expired()) << "the window is gone with its sheet";
}

TEST_F(PresentationTest, ANewItemOpensANewSheetWithFreshState) {
    ASSERT_TRUE(ui.tap("ana"));
    const int first = ui.frontWindow();
    ASSERT_TRUE(ui.tap("Options…"));
    // Swaps the item from ana to ben without passing through null, while the options sheet lies on
    // top. The write only asks for a render; settle carries it out.
    root->selected.set(root->accounts[1]);
    ui.settle();
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_TRUE(ui.sheet().has(Role::text, "Details of ben"));
    EXPECT_NE(ui.frontWindow(), first);
    // By now this finds ben's view. Had ana's view been reused, the flag would still be true from
    // the tap on Options.
    EXPECT_FALSE(detail()->showOptions.peek()) << "the options sheet belonged to ana's sheet";
}

TEST_F(PresentationTest, ANestedSheetClosesWithItsParentAndItsBindingIsCleared) {
    ASSERT_TRUE(ui.tap("ana"));
    // Taken while the detail sheet is in front; after the next tap the sheet in front is the
    // options sheet, which holds no DetailSheet.
    auto sheet = detail();
    const int detailWindow = ui.frontWindow();
    ASSERT_TRUE(ui.tap("Options…"));
    EXPECT_TRUE(ui.sheet().has(Role::text, "Options"));
    EXPECT_GT(ui.frontWindow(), detailWindow);

    // Only the parent's item is cleared; nobody touches the nested sheet's flag.
    root->selected.set(nullptr);
    ui.settle();
    // Of the three layers, pane, details and options, just the pane's is left.
    EXPECT_EQ(host.layers().size(), 1u);
    // The nested binding was written back to false even though the close came from the parent. The
    // local pointer keeps the view alive for this check.
    EXPECT_FALSE(sheet->showOptions.peek());
}

TEST_F(PresentationTest, TheCurrentWindowActionYieldsTheSheetsWindowUntilItCloses) {
    ASSERT_TRUE(ui.tap("ana"));
    ASSERT_TRUE(ui.tap("Capture"));
    auto sheet = detail();
    ASSERT_FALSE(sheet->captured.expired());
    EXPECT_EQ(sheet->captured.lock()->number(), ui.frontWindow());
    ASSERT_TRUE(ui.dismiss());
    EXPECT_TRUE(sheet->captured.expired());
    // Starts as a real window, so finding null afterwards proves that the callback ran and was
    // handed null, not that it was skipped.
    std::shared_ptr<Window> after = host.window();
    sheet->environment().withCurrentWindow([&](std::shared_ptr<Window> window) { after = window; });
    EXPECT_EQ(after, nullptr);
}

TEST_F(PresentationTest, AnAlertsButtonsActThenCloseIt) {
    ASSERT_TRUE(ui.tap("Delete Group…"));
    const auto alert = ui.alert();
    EXPECT_EQ(alert.title(), "Are you sure you want to delete the group “staff”?");
    EXPECT_EQ(alert.message(), "The group “staff” will be deleted permanently.");
    // The labels come back as plain text, without the red colour, in the order the view lists
    // them.
    EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"Delete Group", "Cancel"}));

    ASSERT_TRUE(ui.pressKey("return")) << "Return chooses Cancel, which carries the default action";
    EXPECT_FALSE(ui.alertShown());
    // Cancel has an empty action, so the flag is cleared by the alert itself and not by the
    // button's code.
    EXPECT_FALSE(root->showAlert.peek());
    EXPECT_EQ(root->deleted, 0);

    // A second alert can open only because the flag went back to false; setting true over true
    // would be no change.
    ASSERT_TRUE(ui.tap("Delete Group…"));
    ASSERT_TRUE(ui.pressAlertButton("Delete Group"));
    EXPECT_EQ(root->deleted, 1);
    EXPECT_FALSE(root->showAlert.peek());
}

TEST_F(PresentationTest, AnAlertWithoutButtonsGetsOneThatAcknowledges) {
    ASSERT_TRUE(ui.tap("Fail"));
    EXPECT_EQ(ui.alert().buttons(), (std::vector<std::string>{"OK"}));
    // A missing message reads as an empty string.
    EXPECT_EQ(ui.alert().message(), "");
    ASSERT_TRUE(ui.pressKey("return"));
    EXPECT_FALSE(root->showError.peek());
}

TEST_F(PresentationTest, ConfirmationDialogsAndFileChoosers) {
    ASSERT_TRUE(ui.tap("Make Admin"));
    ASSERT_TRUE(ui.pressKey("escape")) << "Escape answers the cancel button";
    // Escape picked No, whose action is empty, so the count of Yes stays at 0.
    EXPECT_EQ(root->yes, 0);
    EXPECT_FALSE(root->showDialog.peek());
    ASSERT_TRUE(ui.tap("Make Admin"));
    ASSERT_TRUE(ui.pressAlertButton("Yes"));
    EXPECT_EQ(root->yes, 1);

    ASSERT_TRUE(ui.tap("Import…"));
    ASSERT_TRUE(ui.chooseFile("/Users/ana/picture.png"));
    EXPECT_EQ(root->chosen, "/Users/ana/picture.png");
    EXPECT_FALSE(root->showChooser.peek());
    ASSERT_TRUE(ui.tap("Import…"));
    ASSERT_TRUE(ui.cancelFileChooser());
    // Cancelling also calls the handler, with no path, and so replaces the path chosen before.
    EXPECT_EQ(root->chosen, "(none)");
}

TEST_F(PresentationTest, UndoRunsTheLatestRegisteredActionOnce) {
    ASSERT_TRUE(ui.tap("ana"));
    ASSERT_TRUE(ui.tap("Rename"));
    EXPECT_EQ(root->accounts[0]->name, "renamed");
    EXPECT_EQ(undo->undoActionName(), "editing user name to renamed");
    // The rendered JSON offers the same action name as the proxy.
    EXPECT_EQ(toJson(host)["undo"], "editing user name to renamed");
    ASSERT_TRUE(ui.undo());
    EXPECT_EQ(root->accounts[0]->name, "ana");
    // The first undo used up the only registered action, and running it registered no opposite
    // one.
    EXPECT_FALSE(ui.undo()) << "no redo, nothing left";
    EXPECT_FALSE(undo->registerUndo({"", std::nullopt, [] {}})) << "an action needs a name";
}

// Sheets that code outside the views presents over a window.
struct ExternalSheetTest : PresentationTest {
    // One entry for each prompt that has ended: true when confirmed, false when cancelled. The
    // length shows whether an end was reported twice.
    std::vector<bool> ends;
    // Lives in the fixture, not in a view, so the typed value can still be read after the prompt
    // has closed.
    State<std::string> password{std::string()};

    // Presents a password prompt over the given window, which must not be null but may already be
    // closed; then the prompt ends at once as cancelled. The buttons act through copies of the
    // sheet's control, and the caller gets a control for the same sheet. Unlock is disabled while
    // the password is empty, so the content has to be built again once something is typed.
    SheetControl presentPrompt(const std::shared_ptr<Window>& window) {
        return window->presentSheet(
            [this](SheetControl sheet) {
                return Form({SecureField(Verbatim("Password"), bind(password))})
                    .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                                          Button(Verbatim("Cancel"), [sheet] { sheet.cancel(); })),
                              ToolbarItem(ToolbarPlacement::confirmationAction,
                                          Button(Verbatim("Unlock"), [sheet] { sheet.confirm(); })
                                              .keyboardShortcut(KeyboardShortcut::defaultAction())
                                              .disabled(password.get().empty()))});
            },
            [this](bool confirmed) { ends.push_back(confirmed); });
    }
};

TEST_F(ExternalSheetTest, APromptOverTheSheetsWindowIsFilledAndConfirmedOnce) {
    ASSERT_TRUE(ui.tap("ana"));
    ASSERT_TRUE(ui.tap("Capture"));
    // The prompt goes over the detail sheet's window, not the pane's, so confirming it must
    // uncover the details again.
    auto control = presentPrompt(detail()->captured.lock());
    ui.settle();
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_FALSE(ui.button("Unlock").enabled());
    ASSERT_TRUE(ui.type("Password", "ana-pw"));
    EXPECT_EQ(toJson(host).dump().find("ana-pw"), std::string::npos) << "secure values never leave";
    // Return reaches Unlock, which carries the default action and became enabled by the typing
    // above.
    ASSERT_TRUE(ui.pressKey("return"));
    EXPECT_EQ(ends, (std::vector<bool>{true}));
    EXPECT_EQ(password.peek(), "ana-pw");
    EXPECT_FALSE(control.isOpen());
    // The sheet has already ended, so this late cancel must not add a false after the true.
    control.cancel();
    EXPECT_EQ(ends.size(), 1u) << "told once";
    EXPECT_TRUE(ui.sheet().has(Role::text, "Details of ana"));
}

TEST_F(ExternalSheetTest, ClosingTheWindowUnderAPromptCancelsIt) {
    ASSERT_TRUE(ui.tap("ana"));
    ASSERT_TRUE(ui.tap("Capture"));
    // A strong pointer is kept so that the window object outlives its sheet and can be asked for
    // another prompt further down.
    auto window = detail()->captured.lock();
    presentPrompt(window);
    ui.settle();
    // Closing the detail sheet takes the prompt above it along, which counts as cancelled.
    root->selected.set(nullptr);
    ui.settle();
    EXPECT_EQ(ends, (std::vector<bool>{false}));
    EXPECT_EQ(host.layers().size(), 1u);

    presentPrompt(window); // over a closed window: ends at once
    ui.settle();
    EXPECT_EQ(ends, (std::vector<bool>{false, false}));
    EXPECT_EQ(host.layers().size(), 1u);
}

TEST_F(ExternalSheetTest, AnAlertOverThePanesWindow) {
    bool pressed = false;
    // Stays empty until the alert reports its end, so "never told" and "told false" remain apart.
    std::optional<bool> confirmed;
    // The callbacks refer to locals of this test, so the alert has to end before the test returns;
    // Escape below sees to that.
    host.window()->presentAlert("The password is wrong.", "Try again.",
                                {{Verbatim("Try Again"), ButtonRole::none, [&] { pressed = true; }},
                                 {Verbatim("Cancel"), ButtonRole::cancel, {}}},
                                [&](bool ok) { confirmed = ok; });
    ui.settle();
    EXPECT_EQ(ui.alert().title(), "The password is wrong.");
    ASSERT_TRUE(ui.pressKey("escape"));
    EXPECT_FALSE(pressed);
    // An empty optional does not equal false, so this also proves that the end was reported.
    EXPECT_EQ(confirmed, false);
    EXPECT_FALSE(ui.alertShown());
}
