// The home-folder options sheet, used as a person would: picking a choice,
// holding an Option key at "Delete User", or cancelling.

#include <gtest/gtest.h>

#include <filesystem>

#include "accounts/AccountsController.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/HomeFolders.h"
#include "platform/KeyState.h"
#include "support/TestSupport.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"
#include "views/HomeFolderOptionsSheet.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;
using Option = AccountsController::HomeFolderOption;

// Builds a fresh machine in a temporary folder for each test. The machine, the held authorization,
// the key state and the controller live outside the fixture, so whatever SetUp installs in them
// TearDown has to take back, or it would reach the next test.
class HomeFolderOptionsSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        // The logged-in admin zoe does the deleting, adam is the ordinary account to delete, and
        // the with step marks the account added just before it, share, as sharing only.
        machine = MachineBuilder(folder.path())
                      .admin("zoe", "Zoe Admin", 501)
                      .user("adam", "Adam", 502)
                      .user("share", "Share Only", 503)
                      .with([](UserData& user) { user.sharingOnly = true; })
                      .loggedIn("zoe")
                      .build();
        AccountAdministration::setMachine(machine);
        // The folders must exist on disk, since the cancel test checks that Users/adam is still
        // there under the machine's root.
        machine->createMissingHomeFolders();
        // With zoe's authorization already held, a confirmed deletion runs straight through; the
        // tests here never answer a password prompt.
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe")));
        home_folders::holdCompletionsForTesting(true);
        // Called for its effect: the shared controller is created once the machine is in place,
        // and the scheduler run below lets its loading finish before user() searches the list.
        AccountsController::shared();
        scheduler.runUntilIdle();
    }
    void TearDown() override {
        // The driver was built on *host, so it goes before the host does.
        ui.reset();
        host.reset();
        key_state::setHeldKeys({});
        // Order matters: completions are let go first, the scheduler then runs what they queued,
        // and only after that are the shared state and the machine taken away.
        home_folders::holdCompletionsForTesting(false);
        scheduler.runUntilIdle();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    AccountsController& controller() { return AccountsController::shared(); }
    // Matches the unix name, not the full name, and returns null when there is no such account.
    // showFor dereferences the result, so it needs a name from SetUp.
    std::shared_ptr<User> user(const std::string& name) {
        for (const auto& entry : controller().users.peek())
            if (entry->unixName() == name)
                return entry;
        return nullptr;
    }
    // The detail sheet of `name` is open and its delete flow shows the options.
    void showFor(const std::string& name) {
        const auto account = user(name);
        // The selection and the prepared delete state come before the sheet is built, as they do
        // when the flow is reached from an account's detail. Anything the sheet should take into
        // account, such as free space, must be set before showFor.
        controller().selectedAccount.set(account);
        controller().prepareDeleteSheet(*account);
        sheet = std::make_shared<HomeFolderOptionsSheet>(account, [this] { closed = true; });
        host = std::make_unique<ui::ViewHost>(sheet);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
        ui->settle();
    }
    void choose(const std::string& option) {
        // A failed ASSERT leaves only this helper, not the test that called it; the test goes on
        // with the old choice and reports the refusal text.
        ASSERT_TRUE(ui->choose(ui->byId("home-folder-options"), option)) << ui->refusal();
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::shared_ptr<HomeFolderOptionsSheet> sheet;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
    // Set by the sheet's close callback. SetUp does not clear it, so a test that rebuilds the
    // fixture in a loop must do so itself.
    bool closed = false;
};

TEST_F(HomeFolderOptionsSheetTest, TheSheetNamesTheAccountAndOffersThreeChoices) {
    showFor("adam");
    const auto texts = ui->screen().texts();
    EXPECT_NE(std::ranges::find(texts, "Are you sure you want to delete the user account “Adam”?"),
              texts.end());
    EXPECT_NE(std::ranges::find(texts, "The user account “Adam” will be deleted permanently."), texts.end());
    EXPECT_EQ(ui->byId("home-folder-options").options().size(), 3u);
    EXPECT_EQ(ui->byId("home-folder-delete").buttonRole(), ui::ButtonRole::destructive);
    const auto& label = ui->byId("home-folder-delete").node().label;
    // Stops the test here if the label is empty, because the next line reads its first element.
    ASSERT_FALSE(label.empty());
    EXPECT_EQ(label[0]->color, ui::Color::red);
    EXPECT_EQ(ui->byId("home-folder-delete").shortcut()->key, "D");
    // Only the destructive button has a shortcut, D, so cancelling has no key of its own.
    EXPECT_FALSE(ui->byId("home-folder-cancel").shortcut());
}

TEST_F(HomeFolderOptionsSheetTest, ASharingOnlyUserIsCalledASharingAccount) {
    showFor("share");
    const auto texts = ui->screen().texts();
    EXPECT_NE(std::ranges::find(texts, "The sharing account “Share Only” will be deleted permanently."),
              texts.end());
}

TEST_F(HomeFolderOptionsSheetTest, WithoutRoomForTheImageItsChoiceIsDisabledAndDeletingIsChosen) {
    // This is a copy, so the new free space counts only once it is handed back with setBootVolume,
    // and that has to happen before showFor prepares the sheet.
    auto volume = machine->bootVolume();
    volume.freeBytes = 1000;
    machine->setBootVolume(volume);
    showFor("adam");
    const auto picker = ui->byId("home-folder-options");
    // Option 0 is the disk image. With 1000 bytes free it is disabled, and the selection falls to
    // deleting the folder instead of resting on a choice that cannot be carried out.
    EXPECT_FALSE(picker.optionEnabled(picker.options()[0]));
    EXPECT_EQ(picker.selectedOption(), "Delete the home folder");
    const auto texts = ui->screen().texts();
    EXPECT_TRUE(
        std::ranges::any_of(texts, [](const auto& t) { return t.find("you need") != std::string::npos; }));
}

TEST_F(HomeFolderOptionsSheetTest, OnlyTheLeftOptionKeyTurnsDeletingIntoErasing) {
    // One row is a picked choice, the keys held while confirming, and the option that must result.
    // Deleting with AltLeft gives eraseSecurely, with AltRight it stays deleteImmediately, and
    // AltLeft has no effect on leaving the folder alone.
    struct Case {
        std::string choice;
        std::vector<std::string> keys;
        Option carriedOut;
    };
    const Case cases[] = {
        {"Delete the home folder", {"AltLeft"}, Option::eraseSecurely},
        {"Delete the home folder", {"AltRight"}, Option::deleteImmediately},
        {"Delete the home folder", {}, Option::deleteImmediately},
        {"Don’t change the home folder", {"AltLeft"}, Option::leaveAsIs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice + (c.keys.empty() ? "" : " " + c.keys[0]));
        // Each case deletes adam, so the next needs a new machine. The first pass discards the
        // SetUp that the framework already ran, and the framework's own TearDown ends the last
        // one.
        TearDown();
        SetUp();
        closed = false;
        showFor("adam");
        choose(c.choice);
        // The keys go down after the choice is made and are still held at the tap, which is when
        // they must count.
        ui->holdKeys(c.keys);

        ASSERT_TRUE(ui->tap(ui->byId("home-folder-delete")));

        EXPECT_EQ(controller().homeFolderOption.peek(), c.carriedOut);
        EXPECT_FALSE(controller().selectedAccount.peek());
        EXPECT_TRUE(closed);
        EXPECT_FALSE(machine->userByName("adam"));
    }
}

TEST_F(HomeFolderOptionsSheetTest, CommandDConfirmsAndTheSelectionIsGoneBeforeTheDeletionStarts) {
    showFor("adam");
    // Starts as true so that the test also fails if the observer below never runs.
    choose("Delete the home folder");
    // The row's mark is set by the deletion: the selection must be gone by then.
    bool selectedAtDeletion = true;
    const auto adam = user("adam");
    // Reading pendingDeletion with get() in the first function registers the observation; the
    // second function runs when the mark changes and records whether an account was still selected
    // at that moment.
    withObservationTracking([&] { (void)adam->pendingDeletion.get(); },
                            [&] { selectedAtDeletion = controller().selectedAccount.peek() != nullptr; });

    ASSERT_TRUE(ui->pressKey("D", ui::command)) << ui->refusal();

    EXPECT_FALSE(selectedAtDeletion);
    EXPECT_TRUE(closed);
}

TEST_F(HomeFolderOptionsSheetTest, CancelKeepsTheChoiceAndDeletesNothing) {
    showFor("adam");
    choose("Don’t change the home folder");

    ASSERT_TRUE(ui->tap(ui->byId("home-folder-cancel")));

    EXPECT_TRUE(closed);
    // The choice is kept in the controller even though the sheet was cancelled, and the account
    // stays selected because its detail is still open underneath.
    EXPECT_EQ(controller().homeFolderOption.peek(), Option::leaveAsIs);
    EXPECT_TRUE(machine->userByName("adam"));
    EXPECT_TRUE(controller().selectedAccount.peek());
    EXPECT_TRUE(fs::exists(machine->rootFolder() / "Users" / "adam"));
}

} // namespace
} // namespace pane::testing
