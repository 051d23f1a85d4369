// Deleting from the detail sheet, as a person does it: the delete button, the
// administrator prompt, the group's alert or the user's checks and the
// home-folder options, and what the pane shows while the deletion runs.

#include <filesystem>

#include "platform-sheets/DeviceLocationSheet.h"
#include "platform/DirectoryNotifications.h"
#include "platform/HomeFolders.h"
#include "support/FakePrompt.h"
#include "views/DetailView.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

namespace fs = std::filesystem;
using Option = AccountsController::HomeFolderOption;

// Whether a node with this accessibility identifier is in the scope.
bool shows(const Scope& scope, const std::string& identifier) {
    // A failed lookup throws NotFound, which becomes false here so that absence can be asserted;
    // other exceptions still fail the test.
    try {
        scope.identified(identifier);
        return true;
    } catch (const NotFound&) {
        return false;
    }
}

// Each test shows the pane, opens an account's detail sheet and presses delete, then follows the
// steps in order: administrator prompt, token password, device location, home-folder options.
// Groups leave this path after the prompt for an alert of their own. `security` decides which of
// the user checks apply and has to be set before the machine is built, which is why restartWith
// exists.
class DeleteFlow : public ViewFixture {
protected:
    // The base fixture adds its accounts first; the security section then refers to them by short
    // name.
    void build(MachineBuilder& builder) override {
        ViewFixture::build(builder);
        builder.userSecurity(security);
    }
    // Gives adam a home with a file in it, so he normally reaches the options sheet and tests can
    // see whether his files survived.
    void SetUp() override {
        ViewFixture::SetUp();
        machine->createMissingHomeFolders();
        writeFile(homeOf("adam") / "notes.txt", "adam's notes");
    }
    void TearDown() override {
        answers.reset();
        // The hold outlives the fixture object, so it is lifted after every test, whether or not
        // the test set it.
        home_folders::holdCompletionsForTesting(false);
        ViewFixture::TearDown();
    }
    // Starts again on a machine with these token holders and device-location users.
    void restartWith(UserSecuritySection changed) {
        // GoogleTest has already run SetUp and will run TearDown at the end, so this extra pair
        // keeps the two balanced. `security` is assigned in between because SetUp builds the
        // machine from it.
        TearDown();
        security = std::move(changed);
        SetUp();
    }
    void showPane() {
        // The scripted prompt is installed after the pane is shown, so its requests are those of
        // the deletion.
        show();
        answers = std::make_unique<ScriptedPrompt>();
    }
    fs::path homeOf(const std::string& name) const { return machine->rootFolder() / "Users" / name; }
    // Opens the account's detail sheet and presses its delete button; zoe authenticates.
    void pressDelete(const std::string& shortName) {
        // Selecting the account is what opens its sheet; the button exists only once the pane has
        // settled.
        controller().selectedAccount = account(shortName);
        ui->settle();
        ASSERT_TRUE(shows(ui->sheet(), "detail-sheet")) << ui->outline();
        // zoe's answer comes before any the test scripted for later prompts.
        PromptAnswer zoe;
        zoe.cancelled = false;
        zoe.userName = "zoe";
        zoe.password = Secret(MachineBuilder::passwordFor("zoe"));
        // Put at the front, because tests queue later answers before calling this. With a cancel
        // already queued, the script becomes zoe's answer and then the cancel.
        answers->script.push_front(std::move(zoe));
        ASSERT_TRUE(ui->tap(ui->sheet().byId("delete-account"))) << ui->refusal();
    }
    // On screen, in front or beneath another sheet.
    bool detailSheetOpen() const { return shows(Scope(host->layers()), "detail-sheet"); }
    // Looks at the front sheet only, unlike detailSheetOpen. Whether a sheet is shown is asked
    // first, so ui->sheet() is not called without one.
    bool optionsSheetShown() const {
        return ui->sheetShown() && shows(ui->sheet(), "home-folder-options-sheet");
    }

    UserSecuritySection security;
    std::unique_ptr<ScriptedPrompt> answers;
};

TEST_F(DeleteFlow, ACancelledPromptLeavesTheSheetOpenWithNothingShownOrDeleted) {
    showPane();
    controller().selectedAccount = account("adam");
    ui->settle();
    // The one scripted answer cancels the administrator prompt itself, so pressDelete, which
    // answers as zoe, cannot be used here.
    answers->cancel();
    ASSERT_TRUE(ui->tap(ui->sheet().byId("delete-account")));
    EXPECT_EQ(answers->requests.size(), 1u);
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet"));
    EXPECT_FALSE(ui->alertShown());
    EXPECT_TRUE(machine->userByName("adam"));
    EXPECT_FALSE(account("adam")->pendingDeletion.peek());
}

TEST_F(DeleteFlow, AGroupIsConfirmedInItsAlertWhereReturnKeepsIt) {
    showPane();
    pressDelete("team");
    ASSERT_TRUE(ui->alertShown()) << ui->outline();
    const auto alert = ui->alert();
    EXPECT_EQ(alert.title(), "Are you sure you want to delete the group “Team”?");
    EXPECT_EQ(alert.message(), "The group “Team” will be deleted permanently.");
    EXPECT_EQ(alert.buttons(), (std::vector<std::string>{"Delete Group", "Cancel"}));
    // The alert's node is wrapped in a scope of its own, so the buttons are found in it and not in
    // the sheet beneath.
    const auto remove = Scope({alert.ref()}).button("Delete Group");
    EXPECT_EQ(remove.buttonRole(), ButtonRole::destructive);
    // Asserted because the next line reads the first piece of the label.
    ASSERT_FALSE(remove.node().label.empty());
    EXPECT_EQ(remove.node().label[0]->color, Color::red);
    EXPECT_EQ(Scope({alert.ref()}).button("Cancel").buttonRole(), ButtonRole::cancel);

    // Return must pick Cancel although the destructive button is listed first.
    ASSERT_TRUE(ui->pressKey("return")) << ui->refusal();
    EXPECT_FALSE(ui->alertShown());
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet")) << "Return chose Cancel";
    EXPECT_TRUE(machine->groupByName("team"));

    // The first authentication is not enough for a second press: the helper scripts zoe's answer
    // anew.
    pressDelete("team");
    ASSERT_TRUE(ui->pressAlertButton("Delete Group"));
    // A confirmed group deletion closes the sheet by clearing the selection, which is checked
    // next.
    EXPECT_FALSE(detailSheetOpen());
    EXPECT_FALSE(controller().selectedAccount.peek());
    EXPECT_FALSE(machine->groupByName("team"));
    EXPECT_EQ(std::ranges::count(serviceHost->calls, "close"), 1) << "counted once while its record went";
    EXPECT_FALSE(ui->alertShown()) << "nothing to report";
}

TEST_F(DeleteFlow, ACancelledTokenSheetShowsItsTextInTheSheetsAlertAndDeletesNothing) {
    // The first list names the token holders, the second the users with a device location. Here
    // adam only has to pass the token step.
    restartWith({{"adam"}, {}});
    showPane();
    answers->cancel(); // adam's own password, asked for the token
    pressDelete("adam");
    // The first request is zoe's as administrator and the second adam's; the count is asserted
    // before the second is read.
    ASSERT_EQ(answers->requests.size(), 2u);
    EXPECT_EQ(answers->requests[1].title, "To delete user “Adam” you need to enter their password.");
    ASSERT_TRUE(ui->alertShown()) << ui->outline();
    EXPECT_EQ(ui->alert().title(), "Unable to delete the user account Adam");
    EXPECT_EQ(ui->alert().message(), "The user canceled the sheet.");
    EXPECT_EQ(ui->alert().buttons(), std::vector<std::string>{"OK"});

    ASSERT_TRUE(ui->pressAlertButton("OK"));
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet"));
    EXPECT_FALSE(ui->alertShown());
    EXPECT_TRUE(machine->userByName("adam"));
    // The checks come before any work on the home folder, so its files are untouched.
    EXPECT_TRUE(fs::exists(homeOf("adam") / "notes.txt"));
    EXPECT_FALSE(optionsSheetShown());
}

TEST_F(DeleteFlow, TheTokenHoldersPasswordLetsTheRoadGoOnToTheOptions) {
    restartWith({{"adam"}, {}});
    showPane();
    // The token prompt is answered with the full name Adam, not the short name adam.
    answers->answerWith("Adam", MachineBuilder::passwordFor("adam"));
    pressDelete("adam");
    EXPECT_TRUE(optionsSheetShown()) << ui->outline();
}

TEST_F(DeleteFlow, AnUnreleasedDeviceShowsTheDeviceLocationErrorInTheSheetsAlert) {
    // With no token holder that step asks nothing, and the device-location sheet comes straight
    // after zoe's prompt.
    restartWith({{}, {"adam"}});
    // Held as a local of the test so that it is there for both attempts, the cancelled one and the
    // released one.
    DeviceLocationSheet deviceLocation;
    showPane();
    pressDelete("adam");
    ASSERT_TRUE(shows(ui->sheet(), "device-location-sheet")) << ui->outline();
    ASSERT_TRUE(ui->tap(ui->sheet().byId("device-location-cancel")));

    ASSERT_TRUE(ui->alertShown()) << ui->outline();
    EXPECT_EQ(ui->alert().title(), "Unable to delete the user account Adam");
    EXPECT_EQ(ui->alert().message(), "The user was not released from device location.");
    ui->pressAlertButton("OK");
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet"));
    EXPECT_TRUE(machine->userByName("adam"));

    // Released, the same road reaches the options.
    pressDelete("adam");
    ASSERT_TRUE(ui->tap(ui->sheet().byId("device-location-release")));
    EXPECT_TRUE(optionsSheetShown()) << ui->outline();
}

TEST_F(DeleteFlow, WithoutTheSheetsWindowTheRoadStopsAfterALog) {
    showPane();
    controller().selectedAccount = account("adam");
    ui->settle();
    // Only the controller's reference goes; the sheet stays on screen and its button can still be
    // pressed. It is dropped after the pane has settled, a moment pressDelete leaves no room for.
    controller().detailSheetWindow.reset();
    // The authentication succeeds, so what stops the deletion is the missing window and not the
    // prompt.
    answers->answerWith("zoe", MachineBuilder::passwordFor("zoe"));
    ASSERT_TRUE(ui->tap(ui->sheet().byId("delete-account")));
    EXPECT_TRUE(
        log.contains(LogLevel::error,
                     "Detail sheet window is nil. This method should not be called outside detail sheet."));
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet"));
    EXPECT_FALSE(ui->alertShown());
    EXPECT_FALSE(optionsSheetShown());
    EXPECT_TRUE(machine->userByName("adam"));
}

TEST_F(DeleteFlow, AUserWithoutAStandardHomeIsDeletedAtOnceAndTheSheetCloses) {
    showPane();
    // With no home folder there is nothing to choose, so the options sheet is skipped and the
    // option is set to notExist.
    fs::remove_all(homeOf("adam"));
    pressDelete("adam");
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    EXPECT_FALSE(machine->userByName("adam"));
    EXPECT_EQ(controller().homeFolderOption.peek(), Option::notExist);
    EXPECT_FALSE(ui->alertShown());
}

TEST_F(DeleteFlow, TheOptionsSheetOpensOverTheDetailSheetWithTheControllersTexts) {
    showPane();
    pressDelete("adam");
    ASSERT_TRUE(optionsSheetShown()) << ui->outline();
    EXPECT_TRUE(detailSheetOpen()) << "the detail sheet stays beneath";
    const auto texts = ui->sheet().texts();
    // The sentence is compared as a whole, so the curly quotes and the full name are part of what
    // is checked.
    EXPECT_NE(std::ranges::find(texts, "Are you sure you want to delete the user account “Adam”?"),
              texts.end());
    EXPECT_EQ(ui->sheet().byId("home-folder-options").selectedOption(),
              "Save the home folder in a disk image");
}

TEST_F(DeleteFlow, CancelReturnsToTheDetailSheetKeepingTheChoice) {
    showPane();
    pressDelete("adam");
    ASSERT_TRUE(ui->choose(ui->sheet().byId("home-folder-options"), "Don’t change the home folder"));
    ASSERT_TRUE(ui->tap(ui->sheet().byId("home-folder-cancel")));
    EXPECT_FALSE(optionsSheetShown());
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet"));
    // Cancelling closes the sheet but does not undo the choice, which stays in the controller
    // until the sheet is next opened.
    EXPECT_EQ(controller().homeFolderOption.peek(), Option::leaveAsIs);
    EXPECT_TRUE(machine->userByName("adam"));
    EXPECT_TRUE(fs::exists(homeOf("adam")));

    // Again, the sheet is filled afresh.
    pressDelete("adam");
    // The choice made before was to leave the folder unchanged; seeing the disk image here means
    // that opening the sheet restored the default.
    EXPECT_EQ(ui->sheet().byId("home-folder-options").selectedOption(),
              "Save the home folder in a disk image");
}

TEST_F(DeleteFlow, CommandDWithAnOptionKeyHeldDeletesOrErasesTheHome) {
    struct Case {
        std::vector<std::string> held;
        Option carriedOut;
    };
    // All three cases choose to delete the home folder, and only the left Option key turns that
    // into a secure erase. The right one behaves as if no Option key were held.
    const Case cases[] = {{{"AltLeft"}, Option::eraseSecurely},
                          {{"AltRight"}, Option::deleteImmediately},
                          {{}, Option::deleteImmediately}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held.empty() ? "no key" : c.held[0]);
        // Each case deletes adam, so the next needs a new machine that has him and his home again.
        TearDown();
        SetUp();
        showPane();
        pressDelete("adam");
        ASSERT_TRUE(ui->choose(ui->sheet().byId("home-folder-options"), "Delete the home folder"));
        // The window reports an Option key held both as a modifier and as the key.
        ui->holdKeys(c.held);
        // Both Option keys add the same modifier, so the modifiers alone cannot tell left from
        // right; that comes from the key held above. Without a held key only Command is sent.
        ASSERT_TRUE(ui->pressKey("D", c.held.empty() ? unsigned{command} : command | option))
            << ui->refusal();
        // Released before the checks so that the key is not still down in the next case.
        ui->releaseKeys();
        EXPECT_EQ(controller().homeFolderOption.peek(), c.carriedOut);
        EXPECT_FALSE(ui->sheetShown()) << "both sheets closed";
        EXPECT_FALSE(machine->userByName("adam"));
        EXPECT_FALSE(fs::exists(homeOf("adam")));
    }
}

TEST_F(DeleteFlow, WhileTheArchiveIsWrittenTheRowSpinsThePaneAnswersAndTheHostWaits) {
    showPane();
    // The archive is still made, but its completion is held back, which freezes the deletion at
    // the point where the row shows progress.
    home_folders::holdCompletionsForTesting(true);
    // The directory announces the removal late, so the row is seen while it lasts.
    notifier.reset();
    // Keeps the account alive after its record is gone, so its id can still be used to look for
    // the row at the end.
    const auto adam = account("adam");
    pressDelete("adam");
    ASSERT_TRUE(ui->tap(ui->sheet().byId("home-folder-delete")));
    // Asserted, because the rest of the test depends on exactly this one deletion being under way.
    ASSERT_EQ(home_folders::heldCompletionCountForTesting(), 1u);
    EXPECT_EQ(serviceHost->open, 1) << "the host keeps the pane alive";
    // Looks the row up at each call, so a check sees the current rendering and not a node from an
    // earlier one.
    const auto row = [&] { return ui->pane().withinId("users").withinId(*adam->id.peek()); };
    EXPECT_EQ(row().identified("deletion-progress").role(), Role::progress);
    EXPECT_TRUE(row().has(Role::text, "Deleting Account…"));

    // The pane answers: bea's sheet opens and closes.
    controller().selectedAccount = account("bea");
    ui->settle();
    EXPECT_TRUE(shows(ui->sheet(), "detail-sheet"));
    // Command-Escape closes bea's sheet, leaving adam's deletion running.
    ui->pressKey("escape", command);
    EXPECT_FALSE(ui->sheetShown());

    // Lets the deletion finish. The host's count returns to 0 only now, so the pane was kept alive
    // for the whole of the work.
    ASSERT_TRUE(home_folders::releaseHeldCompletionForTesting());
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(serviceHost->open, 0);
    EXPECT_FALSE(ui->alertShown());
    EXPECT_TRUE(fs::exists(machine->rootFolder() / "Users" / "Deleted Users" / "adam.tar.gz"));

    // Posted by hand in place of the notifier dropped above. The uid has to be adam's, as it is
    // what ties the announcement to his row.
    NotificationCenter::distributedCenter().post({std::string(directory_notifications::userWasRemoved),
                                                  NotificationUserInfo{{"uid", std::int64_t{502}}}});
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_FALSE(ui->pane().withinId("users").hasId(*adam->id.peek()));
}

// The detail sheet on its own, so the test can reach its state.
class DetailSheetAlone : public DeleteFlow {
protected:
    void showAlone(const std::string& shortName) {
        // Creates the shared controller and lets it load its accounts; without that the lookup
        // below would have none to find.
        AccountsController::shared();
        scheduler.runUntilIdle();
        answers = std::make_unique<ScriptedPrompt>();
        shown = account(shortName);
        controller().selectedAccount = shown;
        // The view and its host are separate from the fixture's pane, so these tests drive `alone`
        // and not `ui`.
        sheet = std::make_shared<DetailView>(shown);
        aloneHost = std::make_unique<ViewHost>(sheet);
        alone = std::make_unique<TestDriver>(*aloneHost, scheduler);
    }
    void TearDown() override {
        // Taken down from the outside in: the driver refers to the host, and the host shows the
        // sheet.
        alone.reset();
        aloneHost.reset();
        sheet.reset();
        DeleteFlow::TearDown();
    }

    AccountRef shown;
    std::shared_ptr<DetailView> sheet;
    std::unique_ptr<ViewHost> aloneHost;
    std::unique_ptr<TestDriver> alone;
};

TEST_F(DetailSheetAlone, AFailedCheckWithoutAnErrorShowsNothingAndDeletesNothing) {
    // Both continuations are called directly with a failure and no error. A failure with an error
    // raises the alert seen in the tests above; without one there is no text to show, so the
    // deletion just ends.
    const std::vector<std::function<void(DetailView&, const std::shared_ptr<User>&)>> steps{
        [](DetailView& detail, const auto& user) {
            detail.continueAfterTokenStep(false, std::nullopt, user);
        },
        [](DetailView& detail, const auto& user) { detail.proceedWithDeletion(false, std::nullopt, user); },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i == 0 ? "token step" : "device-location step");
        // Each step gets a fresh machine and sheet, so the second cannot pass on state left by the
        // first.
        TearDown();
        SetUp();
        showAlone("adam");
        steps[i](*sheet, asUser(shown));
        alone->settle();
        EXPECT_FALSE(alone->alertShown()) << alone->outline();
        EXPECT_FALSE(sheet->deleteAccountError.peek());
        EXPECT_FALSE(sheet->showDeleteHomeFolderOptionsSheet.peek());
        // The selection is what keeps the sheet open, so it must still be this very account.
        EXPECT_EQ(controller().selectedAccount.peek(), shown) << "the detail sheet stays open";
        EXPECT_TRUE(machine->userByName("adam"));
    }
}

TEST_F(DetailSheetAlone, TheSelectionGoesBeforeTheDeletionAndTheSheetFlagOnlyAfter) {
    showAlone("adam");
    answers->answerWith("zoe", MachineBuilder::passwordFor("zoe"));
    ASSERT_TRUE(alone->tap(alone->byId("delete-account")));
    ASSERT_TRUE(sheet->showDeleteHomeFolderOptionsSheet.peek()) << alone->outline();
    ASSERT_TRUE(shows(alone->sheet(), "home-folder-options-sheet"));

    // The row's mark is set as the deletion starts.
    std::optional<bool> selectedAtDeletion;
    std::optional<bool> flagAtDeletion;
    // Reading pendingDeletion in the first closure registers it; the second then runs when the
    // mark changes, in the middle of the deletion.
    withObservationTracking([&] { (void)shown->pendingDeletion.get(); },
                            [&] {
                                selectedAtDeletion = controller().selectedAccount.peek() != nullptr;
                                flagAtDeletion = sheet->showDeleteHomeFolderOptionsSheet.peek();
                            });
    ASSERT_TRUE(alone->tap(alone->sheet().byId("home-folder-delete")));

    // The order is: selection cleared, deletion started, options flag lowered. At the mark the
    // selection is already gone while the flag is still up, and only after the tap is the flag
    // down.
    EXPECT_EQ(selectedAtDeletion, false);
    EXPECT_EQ(flagAtDeletion, true);
    EXPECT_FALSE(sheet->showDeleteHomeFolderOptionsSheet.peek());
    EXPECT_FALSE(machine->userByName("adam"));
}

} // namespace
