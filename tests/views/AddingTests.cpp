// Adding users and groups from the root view: authentication, the space check,
// the platform's add sheets and the counting of additions in flight.

#include <cmath>
#include <fstream>
#include <limits>

#include "foundation/ByteCount.h"
#include "ui/JsonRenderer.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
using AccountType = PendingTransactionModel::AccountType;

// Adds three helpers to the fixture: one sets the disk figures that the space check reads, one
// presses an add button and answers the prompt, and one reads the progress text from whichever add
// row shows it.
class Adding : public ViewFixture {
protected:
    void disk(std::int64_t templateBytes, std::int64_t freeBytes) {
        machine->setSection(DiskSection{.homeTemplateBytes = templateBytes});
        // The volume is read, changed and written back whole, so the fields not touched here keep
        // their values.
        auto volume = machine->bootVolume();
        // The capacity is at least 1 byte, so that a full disk with no free bytes is not also a
        // disk of size zero. With 0 free bytes this gives capacity 1; with 11 it gives 11.
        volume.capacityBytes = std::max<std::int64_t>(freeBytes, 1);
        volume.freeBytes = freeBytes;
        machine->setBootVolume(volume);
    }
    // Presses a button of the pane's window and authenticates as zoe.
    void pressAndAuthenticate(const std::string& button, const std::string& password = "zoe-pw") {
        // An ASSERT leaves just this helper when it fails, and the calling test goes on. The
        // refusal text is printed to tell why the button could not be pressed.
        ASSERT_TRUE(ui->tap(button)) << ui->refusal();
        answerPrompt("zoe", password);
    }
    // Goes through the add rows of both layouts, the separate ones used with groups and the
    // combined one used without. The first row with a progress element supplies its first text;
    // without any such element the result is nullopt, which the tests read as no addition showing.
    std::optional<std::string> progressText() const {
        const auto pane = ui->pane();
        for (const char* row : {"add-user-row", "add-group-row", "add-accounts-row"})
            if (const auto shown = pane.byIdIfAny(row))
                if (const auto found = pane.within(*shown).byIdIfAny("progress"))
                    return found->texts().front();
        return std::nullopt;
    }
};

class AddingWithoutGroups : public Adding {
protected:
    // No group, so the pane shows the combined add row, and both kinds of addition report in that
    // single place.
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501).user("adam", "Adam", 502).guest(true).loggedIn("zoe");
    }
};
} // namespace

TEST_F(Adding, AddUserAuthenticatesOpensTheSheetWithTheCachedAdministratorAndTheNewRowFollows) {
    show();
    pressAndAuthenticate("Add User…");
    ASSERT_TRUE(ui->sheetShown());
    const auto sheet = ui->sheet();
    ASSERT_TRUE(sheet.has(Role::textField, "Full Name")) << ui->outline();
    EXPECT_FALSE(sheet.has(Role::text,
                           "Automatic login is turned on: this computer starts up without asking for "
                           "a password."));
    ui->type("Full Name", "Dana Reyes");
    // The account name is proposed from the full name in lower case and without the space: "Dana
    // Reyes" becomes "danareyes". The test leaves it so and looks the user up by it later.
    EXPECT_EQ(ui->textField("Account Name").value(), "danareyes");
    ui->type("Password", "dana-secret");
    ui->type("Verify", "dana-secret");
    ui->tap("Create User");

    // The options brought the administrator: no second prompt, the sheet is gone.
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    const auto dana = machine->userByName("danareyes");
    ASSERT_TRUE(dana);
    EXPECT_EQ(dana->fullName, "Dana Reyes");
    EXPECT_EQ(dana->uid, 504);
    // What is stored is a hash, so the password is checked by matching it against that hash and
    // not by comparing text.
    EXPECT_TRUE(Machine::passwordMatches("dana-secret", dana->passwordHash));
    // The home is a path on the modelled machine; resolve() turns it into the real path at which
    // the directory is looked for.
    EXPECT_TRUE(std::filesystem::is_directory(*machine->resolve(dana->home)));
    // One open with the reason for additions and one close, in that order. A second open, or one
    // without its close, would fail the comparison.
    EXPECT_EQ(serviceHost->calls,
              (std::vector<std::string>{
                  "open: " + PendingTransactionModel::reason(PendingTransactionModel::Operation::addition),
                  "close"}));
    EXPECT_EQ(view->pendingTransaction.userAdditionCount.peek(), 0);

    listUser("danareyes");
    EXPECT_EQ(rowNames("users"),
              (std::vector<std::string>{"Zoe Admin", "Adam", "Bea", "Dana Reyes", "Guest User"}));

    // The cached administrator's password went to the sheet and nowhere else.
    for (const auto& shown : {outline(*host), toJson(*host).dump(), log.joined()}) {
        // Three places are searched for the passwords: the outline of the window, the JSON made
        // for the page, and the log.
        EXPECT_EQ(shown.find("zoe-pw"), std::string::npos);
        EXPECT_EQ(shown.find("dana-secret"), std::string::npos);
    }
}

TEST_F(Adding, AFailedOrCancelledAuthenticationChangesNothing) {
    show();
    pressAndAuthenticate("Add User…", "wrong");
    // The prompt stays for another try until it is cancelled.
    ASSERT_TRUE(ui->sheet().hasId("credential-prompt-error")) << ui->outline();
    ui->tap("Cancel");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(ui->alertShown());
    EXPECT_FALSE(view->showAddUserSheet.peek());

    ui->tap("Add Group…");
    // Escape has to act as Cancel does: the prompt goes away, and neither the group sheet nor the
    // disk space alert follows.
    ui->pressKey("escape");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(view->showAddGroupSheet.peek());
    EXPECT_FALSE(view->showInsufficientDiskSpaceAlert.peek());
    EXPECT_TRUE(machine->userByName("zoe"));
    // The number of users is compared too, which would reveal an account made under an unexpected
    // name.
    EXPECT_EQ(machine->users().size(), 4u);
}

TEST_F(Adding, CancellingTheSheetCreatesNothingAndCountsNothing) {
    show();
    pressAndAuthenticate("Add User…");
    ui->type("Full Name", "Dana Reyes");
    ui->tap("Cancel");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(view->showAddUserSheet.peek());
    EXPECT_FALSE(machine->userByName("danareyes"));
    // The sheet completed without having started: nothing was counted, so nothing is ended.
    EXPECT_EQ(view->pendingTransaction.userAdditionCount.peek(), 0);
    // The total is checked next to the user count, since ending an addition that was not begun
    // could push either of them below 0.
    EXPECT_EQ(view->pendingTransaction.additionCount.peek(), 0);
    EXPECT_TRUE(serviceHost->calls.empty());
}

TEST_F(Adding, ACreationThatFailsInsideTheSheetStillEndsTheCountedAddition) {
    show();
    // A file where the home folder should go: the sheet cannot make it.
    const auto inTheWay = *machine->resolve("/Users/danareyes");
    // The parent directory must exist first, or the stream below could not create the blocking
    // file and the creation would go through.
    std::filesystem::create_directories(inTheWay.parent_path());
    { std::ofstream(inTheWay) << "in the way"; }
    pressAndAuthenticate("Add User…");
    ui->type("Full Name", "Dana Reyes");
    ui->type("Password", "dana-secret");
    ui->type("Verify", "dana-secret");
    ui->tap("Create User");
    // On failure the sheet stays up with its error line, while the addition it had started is
    // already ended; the counters below show this.
    ASSERT_TRUE(ui->sheetShown());
    EXPECT_EQ(ui->sheet().identified("add-account-error").title(), "The account could not be created.");
    EXPECT_FALSE(machine->userByName("danareyes"));
    EXPECT_EQ(view->pendingTransaction.userAdditionCount.peek(), 0);
    EXPECT_EQ(serviceHost->open, 0);
    // Two calls are one open and one close: the transaction really was started and then ended,
    // unlike in the cancelled case, where the list of calls stays empty.
    EXPECT_EQ(serviceHost->calls.size(), 2u);

    // Cancelling afterwards ends nothing a second time.
    ui->tap("Cancel");
    EXPECT_EQ(view->pendingTransaction.userAdditionCount.peek(), 0);
    EXPECT_EQ(view->pendingTransaction.additionCount.peek(), 0);
}

TEST_F(Adding, OnlyAProgressOfZeroCountsAndEachPresentationEndsOnlyWhatItCounted) {
    show();
    auto& model = view->pendingTransaction;
    // Pairs a reported progress with the user count expected after it. Just 0.0 marks a start. NaN
    // compares unequal to everything, so it counts nothing, and 0.5 and 1.0 count nothing either.
    struct Case {
        double progress;
        std::int64_t counted;
    };
    for (const auto& c :
         {Case{0.5, 0}, Case{1.0, 0}, Case{std::numeric_limits<double>::quiet_NaN(), 0}, Case{0.0, 1}}) {
        SCOPED_TRACE(c.progress);
        // Each case gets its own Addition, the object that remembers whether this presentation was
        // counted. Sharing one would let an earlier case influence a later one.
        auto addition = std::make_shared<AccountsView::Addition>();
        view->accountCreationProgress(c.progress, AccountType::user, addition);
        ui->settle();
        EXPECT_EQ(model.userAdditionCount.peek(), c.counted);
        EXPECT_EQ(progressText().has_value(), c.counted > 0);
        // For 0.0 this takes the count from 1 back to 0. For the other values nothing was counted,
        // so the same call must leave 0 and not go to -1.
        view->accountCreationCompleted(false, nullptr, AccountType::user, addition);
        ui->settle();
        EXPECT_EQ(model.userAdditionCount.peek(), 0) << "a failure leaves the counters where they were";
        EXPECT_FALSE(progressText());
    }

    // A second 0 of the same presentation counts nothing more; a completion of one
    // that never started ends nothing.
    auto started = std::make_shared<AccountsView::Addition>();
    // Stands for a sheet that was closed without having started. Its completion arrives while
    // another addition is running and must not take away that one's count.
    auto neverStarted = std::make_shared<AccountsView::Addition>();
    view->accountCreationProgress(0.0, AccountType::user, started);
    view->accountCreationProgress(0.0, AccountType::user, started);
    EXPECT_EQ(model.userAdditionCount.peek(), 1);
    view->accountCreationCompleted(true, nullptr, AccountType::user, neverStarted);
    EXPECT_EQ(model.userAdditionCount.peek(), 1);
    ui->settle();
    EXPECT_EQ(progressText(), " Adding user…");
    view->accountCreationCompleted(true, nullptr, AccountType::user, started);
    // The repeated completion must find nothing left to end: the count goes from 1 to 0 with the
    // first call and stays at 0 with the second.
    view->accountCreationCompleted(true, nullptr, AccountType::user, started);
    EXPECT_EQ(model.userAdditionCount.peek(), 0);
    EXPECT_EQ(model.additionCount.peek(), 0);
    EXPECT_EQ(serviceHost->open, 0);
}

TEST_F(Adding, TheProgressRowsOfUsersAndGroupsFollowTheirOwnCounters) {
    show();
    auto user = std::make_shared<AccountsView::Addition>();
    auto group = std::make_shared<AccountsView::Addition>();
    // The group starts alone, so the checks that follow can show its row with progress while the
    // users' row still has none.
    view->accountCreationProgress(0.0, AccountType::group, group);
    ui->settle();
    const auto groupRow = ui->pane().withinId("groups").withinId("add-group-row");
    const auto userRow = ui->pane().withinId("users").withinId("add-user-row");
    EXPECT_TRUE(groupRow.hasId("progress"));
    EXPECT_FALSE(userRow.hasId("progress"));
    EXPECT_EQ(groupRow.byId("progress").texts().front(), " Adding group…");
    view->accountCreationProgress(0.0, AccountType::user, user);
    ui->settle();
    const auto progress = ui->pane().withinId("users").withinId("add-user-row").withinId("progress");
    EXPECT_EQ(progress.all(Role::progress).front().layout("controlSize"), "small");
    const auto status = progress.all(Role::text).front();
    // The leading space is part of the text, as the first text of the progress element carries it,
    // and the exact comparison depends on it.
    EXPECT_EQ(status.node().text, " Adding user…");
    EXPECT_EQ(status.font(), Font::body);
    EXPECT_EQ(status.color(), Color::secondary);
    // The button stays beside the progress row.
    EXPECT_TRUE(ui->screen().within(ui->section("Users")).has(Role::button, "Add User…"));
    view->accountCreationCompleted(true, nullptr, AccountType::group, group);
    view->accountCreationCompleted(true, nullptr, AccountType::user, user);
    ui->settle();
    EXPECT_FALSE(progressText());
}

TEST_F(AddingWithoutGroups, AUserAndAGroupAddedAtOnceShowAddingAccountUntilBothEnd) {
    show();
    auto& model = view->pendingTransaction;
    auto user = std::make_shared<AccountsView::Addition>();
    auto group = std::make_shared<AccountsView::Addition>();
    view->accountCreationProgress(0.0, AccountType::group, group);
    view->accountCreationProgress(0.0, AccountType::user, user);
    ui->settle();
    // Both kinds share one row here, so the text is the general one and names neither the user nor
    // the group.
    EXPECT_EQ(progressText(), " Adding account…");
    EXPECT_EQ(model.additionCount.peek(), 2);
    // The transaction is opened for the first addition and kept for the second. It closes when the
    // last one ends, which the final line checks.
    EXPECT_EQ(serviceHost->open, 1) << "one host transaction for both";
    view->accountCreationCompleted(true, nullptr, AccountType::user, user);
    ui->settle();
    // Just the group is left by now, yet the text stays general and does not switch to the group's
    // own wording.
    EXPECT_EQ(progressText(), " Adding account…");
    // The group ends with a failure, and that has to release the shared transaction just as a
    // success would.
    view->accountCreationCompleted(false, nullptr, AccountType::group, group);
    ui->settle();
    EXPECT_FALSE(progressText());
    EXPECT_EQ(serviceHost->open, 0);
}

TEST_F(Adding, NotEnoughRoomShowsTheDiskSpaceAlertInsteadOfTheSheet) {
    show();
    // The space needed is the template plus a tenth of it. A template of 1,000,000 bytes with
    // nothing free lacks 1,100,000; a template of 10 needs 11, so with 10 free it lacks 1.
    struct Case {
        std::int64_t templateBytes, freeBytes, missing;
    };
    for (const auto& c : {Case{1'000'000, 0, 1'100'000}, Case{10, 10, 1}}) {
        disk(c.templateBytes, c.freeBytes);
        pressAndAuthenticate("Add User…");
        ASSERT_TRUE(ui->alertShown()) << ui->outline();
        // The flag is checked as well as the screen, so that the sheet is not merely waiting
        // behind the alert.
        EXPECT_FALSE(view->showAddUserSheet.peek());
        const auto alert = ui->alert();
        EXPECT_EQ(alert.title(), "There isn’t enough free disk space to create a new user account.");
        EXPECT_EQ(alert.message(),
                  "To create new user account, you need an additional " + formatByteCount(c.missing) +
                      " of free disk space. Try emptying the Trash or deleting other files on your "
                      "disk, then create new user account.");
        EXPECT_EQ(alert.buttons(), std::vector<std::string>{"OK"});
        ui->pressAlertButton("OK");
        // OK must lower the flag, because the next round of the loop needs the alert to come up
        // anew with other figures.
        EXPECT_FALSE(view->showInsufficientDiskSpaceAlert.peek());
        EXPECT_FALSE(ui->sheetShown());
    }
    // The text of the last round remains after the alert is closed. A missing amount of 1 is
    // written in the singular.
    EXPECT_EQ(view->additionalDiskSpaceNeeded.peek(), "1 byte");

    // With room the sheet opens; groups are never checked.
    disk(10, 11);
    pressAndAuthenticate("Add User…");
    EXPECT_TRUE(ui->sheetShown());
    ui->tap("Cancel");
    // For a user this disk would lack 11 bytes and raise the alert. Adding a group on it opens the
    // sheet.
    disk(10, 0);
    pressAndAuthenticate("Add Group…");
    EXPECT_TRUE(ui->sheet().has(Role::textField, "Full Name"));
    EXPECT_EQ(ui->sheet().identified("add-group-sheet").role(), Role::form);
}

TEST_F(AddingWithoutGroups, AProfileThatForbidsLocalUsersDisablesAddUserWithItsHelp) {
    show();
    // The flag disables the button and the text beside it gives the reason as help. Both are set
    // directly on the controller, so settle() must run before the button is read.
    controller().createLocalUserManaged.set(true);
    controller().createLocalUserHelp.set("This setting has been configured by a profile.");
    ui->settle();
    const auto addUser = ui->button("Add User…");
    EXPECT_FALSE(addUser.enabled());
    EXPECT_EQ(addUser.help(), "This setting has been configured by a profile.");
    // The driver refuses to tap a disabled button, which shows that the action cannot be reached
    // through it and not merely that it looks disabled.
    EXPECT_FALSE(ui->tap(addUser));
    EXPECT_TRUE(ui->button("Add Group…").enabled());
    EXPECT_TRUE(ui->button("Add Group…").help().empty());

    // With groups the add-user row carries the same.
    const auto team =
        std::make_shared<Group>(GroupRecord::make(machine, GroupData{"G", "team", "Team", 600, {}, {}}));
    team->id.set("G");
    // The first group moves the add button from the combined footer to the users' own row. That is
    // a different place in the view, so the restriction has to be applied there as well.
    controller().groups.set({team});
    ui->settle();
    const auto rowButton = ui->screen().within(ui->section("Users")).button("Add User…");
    EXPECT_FALSE(rowButton.enabled());
    EXPECT_EQ(rowButton.help(), "This setting has been configured by a profile.");
    EXPECT_TRUE(ui->screen().within(ui->section("Groups")).button("Add Group…").enabled());
}

TEST_F(Adding, AddGroupAsksForAnAdministratorOnceAndTheGroupIsCreated) {
    show();
    pressAndAuthenticate("Add Group…");
    ASSERT_TRUE(ui->sheet().has(Role::button, "Create Group")) << ui->outline();
    ui->type("Full Name", "Choir");
    // The short name is proposed for groups in the same way as for users: "Choir" becomes "choir".
    EXPECT_EQ(ui->textField("Account Name").value(), "choir");
    ui->tap("Create Group");
    // The sheet took the administrator the pane had just asked for: no second prompt.
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    // The last entry in the machine's journal names Zoe, so the change was made in the name of the
    // administrator who answered the prompt.
    EXPECT_EQ(machine->journal().last()->who, "zoe");
    const auto choir = machine->groupByName("choir");
    ASSERT_TRUE(choir);
    EXPECT_EQ(choir->gid, 501);
    EXPECT_EQ(choir->realName, "Choir");
    EXPECT_EQ(view->pendingTransaction.groupAdditionCount.peek(), 0);
    // One open and one close for the whole creation, which together with the count back at 0 shows
    // that the addition was started and ended once.
    EXPECT_EQ(serviceHost->calls.size(), 2u);
}
