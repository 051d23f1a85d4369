// The user section's administrator and account-reset toggles, the
// mobile-account row and the single sign-on rows.

#include <functional>

#include "platform/DirectoryAdministration.h"
#include "views/UserDetailView.h"
#include "views/UserSheetFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

// One family setting is enough to bring the parental question when Adam is to become an
// administrator.
const GuestSection::FamilySettings limits{{"limitAdultWebsites", true}};
// A password whose bytes are no text: the authorization keeps it, the credential cache does not.
const std::string noTextPassword = "\xff\xfe-pw";

// The toggle tells what the sheet shows and isAdmin what the machine's group holds; the tests
// compare the two, since a toggle could move without the membership following.
class UserAdministration : public UserSheetFixture {
protected:
    Found adminToggle() const { return ui->sheet().identified("admin-toggle"); }
    // Reads the group on the machine rather than the controller's accounts. A missing group counts
    // as no membership.
    bool isAdmin(const std::string& name) const {
        const auto admins = machine->groupByName(Machine::adminGroupName);
        return admins &&
               std::find(admins->members.begin(), admins->members.end(), name) != admins->members.end();
    }
};

// What the scripted prompt returns: zoe with her usual password, a cancellation, or zoe with
// noTextPassword, which needs a machine where her hash was made from those bytes.
enum class Answer { administrator, cancel, passwordNotCached };

// One row of the toggle test: the machine to build, the user whose sheet is opened, the scripted
// answer, the dialog expected with the button to press, and the membership that must result.
struct AdminToggleCase {
    std::string what;
    std::function<void(MachineBuilder&)> machine;
    std::string shown;
    bool turnOn;
    Answer answer;
    std::string dialog;    // the dialog's title, "" none
    std::string pressInIt; // the button pressed in it, "" none
    bool adminAfterwards;
    std::string restartAfterwards; // the restart dialog after the first one, "" none
};

// Adds the accounts in the order zoe, adam, bea. The builder's `with` alters the user added last,
// so a change to Adam has to be chained inside the callback, before bea is added.
void machineWith(MachineBuilder& builder, const std::function<void(MachineBuilder&)>& adam,
                 const std::string& loggedIn = "zoe") {
    builder.admin("zoe", "Zoe Admin", 501);
    adam(builder);
    builder.user("bea", "Bea", 503).loggedIn(loggedIn);
}

void plain(MachineBuilder& builder) {
    machineWith(builder, [](MachineBuilder& m) { m.user("adam", "Adam", 502); });
}

} // namespace

TEST_F(UserAdministration, TheAdministratorToggleAsksThenConfirmsOrChangesAndTellsToRestart) {
    const std::string parental = "Are you sure you want to allow “Adam” to administer this computer?";
    const std::string restartOther =
        "You must restart the computer for your changes to Adam’s administrator settings to take effect.";
    const std::string restartOwn = "For this change to take effect, you must restart the computer.";
    const auto withLimits = [](MachineBuilder& b) {
        machineWith(b, [](MachineBuilder& m) { m.user("adam", "Adam", 502).familySettings(limits); });
    };
    // The first two rows differ only in the button pressed, so they show that the parental
    // question decides the outcome. The rows without a dialog title expect no alert at all,
    // whether the change goes through, as for a user not logged in, or is dropped, as after a
    // cancelled prompt.
    const std::vector<AdminToggleCase> cases{
        {"parental settings, No", withLimits, "adam", true, Answer::administrator, parental, "No", false, ""},
        {"parental settings, Yes", withLimits, "adam", true, Answer::administrator, parental, "Yes", true,
         ""},
        {"a user owning processes",
         [](MachineBuilder& b) {
             // 502 is the UID that plain gives Adam, so he owns a process while zoe is the one
             // logged in. That brings the restart dialog that names him.
             plain(b.processOwners({0, 502}));
         },
         "adam", true, Answer::administrator, restartOther, "OK", true, ""},
        {"one's own account",
         [](MachineBuilder& b) {
             // Adam himself is logged in here, so the restart text speaks of the user's own
             // change. The prompt is still answered by zoe, as Adam is no administrator yet.
             machineWith(
                 b, [](MachineBuilder& m) { m.user("adam", "Adam", 502); }, "adam");
         },
         "adam", true, Answer::administrator, restartOwn, "OK", true, ""},
        {"a user not logged in", plain, "adam", true, Answer::administrator, "", "", true, ""},
        {"revoking",
         [](MachineBuilder& b) { machineWith(b, [](MachineBuilder& m) { m.admin("adam", "Adam", 502); }); },
         "adam", false, Answer::administrator, "", "", false, ""},
        {"the password not cached",
         [](MachineBuilder& b) {
             // zoe's hash is made from the same bytes the prompt will return, so the password is
             // right for her. The change still must not happen, because the credential cache does
             // not keep such a password.
             b.admin("zoe", "Zoe Admin", 501).with([](UserData& u) {
                 u.passwordHash = Machine::hashPassword(noTextPassword);
             });
             b.user("adam", "Adam", 502).loggedIn("zoe");
         },
         "adam", true, Answer::passwordNotCached, "", "", false, ""},
        {"a cancelled prompt", plain, "adam", true, Answer::cancel, "", "", false, ""},
        {"a record still new",
         [](MachineBuilder& b) {
             machineWith(b, [](MachineBuilder& m) {
                 // The prompt is answered properly, yet a record marked as new gets neither a
                 // dialog nor the membership.
                 m.user("adam", "Adam", 502).with([](UserData& u) { u.newUser = true; });
             });
         },
         "adam", true, Answer::administrator, "", "", false, ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        // Each row gets its own machine and pane, so a membership or an open dialog from one row
        // cannot reach the next.
        rebuild(test.machine);
        showPane();
        open(test.shown);
        const bool before = isAdmin(test.shown);
        // The toggle must agree with the group before it is touched; otherwise the flip below
        // would go the wrong way.
        EXPECT_EQ(adminToggle().isOn(), before);
        switch (test.answer) {
        case Answer::administrator:
            // The answer is scripted before the toggle is flipped, because the flip asks at once.
            answers->answerWith("zoe", "zoe-pw");
            break;
        case Answer::cancel:
            answers->cancel();
            break;
        case Answer::passwordNotCached:
            answers->answerWith("zoe", noTextPassword);
            break;
        }
        ui->toggle(adminToggle());
        EXPECT_EQ(answers->requests.size(), 1U) << "an administrator is asked first";
        // A failed ASSERT leaves the whole test, so later rows are not run. It has to stop here,
        // since the next steps read and press an alert that must exist.
        ASSERT_EQ(ui->alertShown(), !test.dialog.empty()) << ui->outline();
        if (!test.dialog.empty()) {
            EXPECT_EQ(ui->alert().title(), test.dialog);
            if (test.dialog == parental) {
                EXPECT_EQ(ui->alert().buttons(), (std::vector<std::string>{"Yes", "No"}));
            }
            ui->pressAlertButton(test.pressInIt);
        }
        // With "" this demands that the alert is gone. After "Yes" to the parental question, for
        // example, no restart dialog may come up behind it.
        EXPECT_EQ(ui->alertShown(), !test.restartAfterwards.empty()) << "no second dialog follows";
        EXPECT_EQ(isAdmin(test.shown), test.adminAfterwards);
        // The account kind held by the controller has to follow the group, in both directions:
        // "revoking" ends as standard, "one's own account" as admin.
        EXPECT_EQ(user(test.shown)->kind(),
                  test.adminAfterwards ? Account::Kind::admin : Account::Kind::standard);
        EXPECT_EQ(adminToggle().isOn(), test.adminAfterwards) << "the toggle shows the user's state";
    }
}

TEST_F(UserAdministration, TheOnlyOtherAdministratorLeavingWhileThePromptIsUpKeepsTheLastOne) {
    // Two administrators and a standard user logged in: ana is neither the last administrator nor
    // the logged-in user, so her toggle starts enabled.
    rebuild([](MachineBuilder& b) {
        b.admin("zoe", "Zoe Admin", 501).admin("ana", "Ana", 502).user("adam", "Adam", 503).loggedIn("adam");
    });
    showPane();
    open("ana");
    ASSERT_TRUE(adminToggle().enabled());
    // No answer was scripted, so the prompt stays up and its completion waits in answers->open
    // until the test calls it.
    ui->toggle(adminToggle());
    ASSERT_TRUE(answers->open) << "the prompt is up";
    const auto zoe = machine->userByName("zoe")->guid;
    // A false result means success here. It removes zoe behind the open prompt, which leaves ana
    // as the only administrator.
    ASSERT_FALSE(DirectoryAdministration(machine).setAdministrator(MachineBuilder::authorizationFor("ana"),
                                                                   zoe, false));
    // The controller has to learn of zoe's removal before the answer arrives; the size check
    // confirms that it did.
    scheduler.runUntilIdle();
    ASSERT_EQ(controller().admins.peek().size(), 1U);
    PromptAnswer answer;
    answer.cancelled = false;
    answer.userName = "ana";
    answer.password = Secret("ana-pw");
    // The slot is emptied before the completion runs, so a new prompt opened from inside it would
    // not be overwritten afterwards.
    std::exchange(answers->open, nullptr)(std::move(answer));
    ui->settle();
    EXPECT_TRUE(isAdmin("ana")) << "the only administrator left keeps the rights";
    EXPECT_EQ(user("ana")->kind(), Account::Kind::admin);
}

TEST_F(UserAdministration, TheLoggedInAdministratorIsNeverRevokedThroughTheSetter) {
    showPane();
    // The section is hosted on its own and its setter called directly, which goes round the
    // disabled toggle of the sheet. The rule must therefore hold in the setter too: the prompt is
    // asked and answered, and zoe keeps her rights.
    auto section = std::make_shared<UserDetailView>(user("zoe"));
    ViewHost alone(section);
    answers->answerWith("zoe", "zoe-pw");
    section->setAdministrator(false);
    scheduler.runUntilIdle();
    EXPECT_EQ(answers->requests.size(), 1U);
    EXPECT_TRUE(isAdmin("zoe"));
}

TEST_F(UserAdministration, ALockedToggleShowsItsHelpUnderTheLabelAndAsTooltip) {
    showPane();
    open("zoe");
    EXPECT_FALSE(adminToggle().enabled());
    EXPECT_EQ(adminToggle().help(), "You cannot remove yourself from administrators.");
    EXPECT_TRUE(ui->sheet().has(Role::text, "You cannot remove yourself from administrators."));
    // Toggling a disabled control reports false, and no prompt may come of it.
    EXPECT_FALSE(ui->toggle(adminToggle()));
    EXPECT_TRUE(answers->requests.empty());
}

TEST_F(UserAdministration, ASharingOnlyAccountShowsNeitherToggle) {
    rebuild([](MachineBuilder& b) {
        machineWith(b, [](MachineBuilder& m) {
            // The linked account would bring the reset toggle for an ordinary user, so its absence
            // here is due to the sharing-only flag alone.
            m.user("adam", "Adam", 502)
                .with([](UserData& u) { u.sharingOnly = true; })
                .linkedAccounts({"adam@example.com"}, true);
        });
    });
    showPane();
    open("adam");
    EXPECT_FALSE(shows("admin-toggle"));
    EXPECT_FALSE(shows("password-reset-toggle"));
}

TEST_F(UserAdministration, ALinkedOnlineAccountBringsTheResetToggleWhichAsksFirst) {
    rebuild([](MachineBuilder& b) {
        machineWith(b, [](MachineBuilder& m) {
            m.user("adam", "Adam", 502).linkedAccounts({"adam@example.com"}, false);
        });
    });
    showPane();
    open("adam");
    // The linked account is found by a queued refresh, so the toggle appears only after the
    // scheduler has run and the view has settled.
    scheduler.runUntilIdle();
    ui->settle();
    ASSERT_TRUE(shows("password-reset-toggle")) << "the refresh found the linked account\n" << ui->outline();
    const auto reset = ui->sheet().identified("password-reset-toggle");
    EXPECT_EQ(reset.title(), "Allow user to reset password using Velmora Account");
    EXPECT_FALSE(reset.isOn());
    // The first flip is cancelled and the second answered, so the same toggle is seen both staying
    // off and going on. Both prompts count towards the two requests at the end.
    answers->cancel();
    ui->toggle(reset);
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_FALSE(ui->sheet().identified("password-reset-toggle").isOn())
        << "a cancelled prompt changes nothing";
    answers->answerWith("zoe", "zoe-pw");
    // Looked up again, because the earlier find may describe the sheet as it was before the
    // cancelled attempt.
    ui->toggle(ui->sheet().identified("password-reset-toggle"));
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_TRUE(ui->sheet().identified("password-reset-toggle").isOn());
    EXPECT_EQ(answers->requests.size(), 2U);
}

TEST_F(UserAdministration, ANetworkAccountWithoutMobileHomeOpensTheMobileHomeSheetWithoutAsking) {
    rebuild([](MachineBuilder& b) {
        // `with` alters nina, the user added last, and makes her a network account. She is also
        // the one logged in.
        b.admin("zoe", "Zoe Admin", 501)
            .user("nina", "Nina Network", 1020)
            .with([](UserData& u) { u.local = false; })
            .loggedIn("nina");
    });
    showPane();
    open("nina");
    ASSERT_TRUE(controller().createMobileHomeAllowed.peek());
    ASSERT_TRUE(shows("mobile-account-row")) << ui->outline();
    ui->tap("Create…");
    EXPECT_TRUE(answers->requests.empty()) << "the sheet's own Create asks";
    ASSERT_TRUE(shows("mobile-home")) << ui->outline();
    ui->tap("Cancel");
    EXPECT_TRUE(shows("mobile-account-row")) << "back on the detail sheet";
    EXPECT_FALSE(shows("mobile-home"));

    // An empty function makes the fixture fall back to its default machine, where adam is a local
    // account.
    rebuild({});
    showPane();
    open("adam");
    EXPECT_FALSE(shows("mobile-account-row")) << "a local account has none";
}

TEST_F(UserAdministration, TheSingleSignOnRowsShowOnlyForAUserWithSingleSignOn) {
    showPane();
    open("adam");
    EXPECT_FALSE(ui->sheet().has(Role::section, "Mersign"));
    // The flag is set while the sheet is open, so the rows have to appear on the next settle
    // without the user being selected again.
    user("adam")->ssoEnabled = true;
    ui->settle();
    EXPECT_TRUE(ui->sheet().has(Role::section, "Mersign")) << ui->outline();
}
