// The platform's change-password sheet over a window.

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "platform-sheets/ChangePasswordSheet.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "support/BlankView.h"
#include "support/FakePrompt.h"
#include "support/TestSupport.h"
#include "ui/TestDriver.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// Sets up an administrator, ana, who is logged in, and a standard user, cleo, whose passwords are
// "ana-pw" and "cleo-pw". The driver is built from the host and the scheduler, so both must be
// declared before it.
class PasswordSheet : public ::testing::Test {
protected:
    void SetUp() override {
        // One test puts an authorization into the shared configuration while others depend on none
        // being held, so process state is reset before and after each test.
        resetProcessStateForTesting();
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana", 501)
                      .user("cleo", "Cleo", 502)
                      .loggedIn("ana")
                      .build();
        // The file is named before the first save, which gives the tests a saved copy on disk to
        // read back.
        machine->setFile(folder / "machine.json");
        machine->save();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        AccountAdministration::setMachine(nullptr);
        resetProcessStateForTesting();
    }
    // Opens the sheet for a named account, which must exist because the lookup is dereferenced.
    // With own true the sheet asks for the old password and offers "Change Password"; with false
    // it leaves that field out and offers "Reset Password".
    void present(const std::string& name, bool own) {
        ChangePasswordSheet::present(host.window(), UserRecord::make(machine, *machine->userByName(name)),
                                     own,
                                     [this](ChangePasswordResponse response, std::optional<Secret> password) {
                                         ++completions;
                                         didReset = response == ChangePasswordResponse::didReset;
                                         // A completion without a password is stored as "none",
                                         // which differs from the empty text that stands until the
                                         // sheet has reported at all.
                                         reported = password ? password->reveal() : "none";
                                     });
        scheduler.runUntilIdle();
    }
    // Returns a copy, so a hash taken before an action can still be compared after the account has
    // changed.
    std::string hashOf(const std::string& name) const { return machine->userByName(name)->passwordHash; }

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    TestScheduler scheduler;
    CapturingLogSink log;
    ViewHost host{std::make_shared<BlankView>()};
    TestDriver ui{host, scheduler};
    int completions = 0;
    bool didReset = false;
    std::string reported;
};
} // namespace

TEST_F(PasswordSheet, TheOwnAccountChangesWithTheOldPasswordAndReportsTheNewOne) {
    present("ana", true);
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_TRUE(ui.sheet().button("Change Password").node().disabled);
    ui.type("Old Password", "wrong");
    ui.type("New Password", "ana-new-pw");
    ui.type("Verify", "ana-new-pw");
    ui.tap("Change Password");
    EXPECT_TRUE(ui.sheetShown()) << "a wrong old password keeps the sheet";
    EXPECT_EQ(ui.sheet().byId("change-password-error").title(), "The old password is incorrect.");
    // Just the old password is typed again. The new password and its verification are still in
    // their fields, so the return key submits a complete form.
    ui.type("Old Password", "ana-pw");
    EXPECT_FALSE(ui.sheet().hasId("change-password-error")) << "typing takes the error away";
    ui.pressKey("return");
    EXPECT_FALSE(ui.sheetShown());
    // A count of one also shows that the refused attempt before it reported nothing.
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(reported, "ana-new-pw");
    EXPECT_TRUE(didReset);
    EXPECT_TRUE(machine->verifyPassword("ana", "ana-new-pw"));
    EXPECT_FALSE(machine->verifyPassword("ana", "ana-pw")) << "the old one no longer opens it";
    // The test itself doesn't save after the change, so finding the new hash in the file proves
    // that the sheet's change reached the disk.
    const auto saved = readFile(folder / "machine.json");
    EXPECT_NE(saved.find(hashOf("ana")), std::string::npos) << "only the hash is saved";
    EXPECT_EQ(saved.find("ana-new-pw"), std::string::npos);
    EXPECT_EQ(log.joined().find("ana-new-pw"), std::string::npos);
}

TEST_F(PasswordSheet, AnotherUsersPasswordIsResetAsTheAuthenticatedAdministrator) {
    // The authorization is held before the sheet is used, so the reset can go ahead without asking
    // for an administrator.
    AuthenticationConfiguration::shared().hold(
        std::make_shared<Authorization>(MachineBuilder::authorizationFor("ana")));
    present("cleo", false);
    EXPECT_FALSE(ui.sheet().has(Role::secureField, "Old Password"));
    ui.type("New Password", "cleo-new-pw");
    ui.type("Verify", "cleo-other");
    ui.tap("Reset Password");
    EXPECT_EQ(ui.sheet().byId("change-password-error").title(),
              "The new password and its verification do not match.");
    // Correcting the verification is enough, since "cleo-new-pw" is still in the field above it.
    ui.type("Verify", "cleo-new-pw");
    ui.tap("Reset Password");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(reported, "cleo-new-pw");
    EXPECT_TRUE(machine->verifyPassword("cleo", "cleo-new-pw"));
    // The journal must name the administrator who carried out the reset, not the account whose
    // password changed.
    EXPECT_EQ(machine->journal().last()->who, "ana");
}

TEST_F(PasswordSheet, WithoutAnAdministratorTheResetIsRefusedInTheSheet) {
    const auto before = hashOf("cleo");
    present("cleo", false);
    // The two entries match, so the missing administrator is the one thing left to refuse.
    ui.type("New Password", "cleo-new-pw");
    ui.type("Verify", "cleo-new-pw");
    ui.tap("Reset Password");
    EXPECT_TRUE(ui.sheetShown());
    EXPECT_TRUE(ui.sheet().hasId("change-password-error"));
    EXPECT_EQ(hashOf("cleo"), before);
    // A refusal leaves the sheet open and isn't an ending, so the callback hasn't run.
    EXPECT_EQ(completions, 0);
}

TEST_F(PasswordSheet, CancellingChangesNothingAndReportsNoReset) {
    const auto before = hashOf("ana");
    present("ana", true);
    // The old password is the right one, so the unchanged hash comes from cancelling and not from
    // a failed check.
    ui.type("Old Password", "ana-pw");
    ui.type("New Password", "ana-new-pw");
    ui.tap("Cancel");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(reported, "none");
    EXPECT_FALSE(didReset);
    EXPECT_EQ(hashOf("ana"), before);
}

TEST_F(PasswordSheet, AResetWithoutAHeldAdministratorAsksForOneOverTheSheet) {
    // Takes the place of the administrator prompt. Each answer is set before the tap that needs
    // it, because the request is made while the tap is handled.
    ScriptedPrompt answers;
    const auto before = hashOf("cleo");
    present("cleo", false);
    ui.type("New Password", "cleo-new-pw");
    ui.type("Verify", "cleo-new-pw");

    answers.cancel();
    ui.tap("Reset Password");
    ASSERT_EQ(answers.requests.size(), 1U);
    EXPECT_TRUE(ui.sheetShown()) << "a cancelled prompt keeps the sheet";
    EXPECT_EQ(hashOf("cleo"), before);

    // This is cleo's valid password, so the refusal rests on the account's standing and not on a
    // typing mistake.
    answers.answerWith("cleo", "cleo-pw");
    ui.tap("Reset Password");
    EXPECT_EQ(ui.sheet().byId("change-password-error").title(),
              "The administrator name or password is incorrect.")
        << "a standard user is no administrator";
    EXPECT_EQ(hashOf("cleo"), before);

    // The new password was typed once, before the first attempt. It survives the cancelled and the
    // refused prompt, so the third tap completes the reset with the same entries.
    answers.answerWith("ana", "ana-pw");
    ui.tap("Reset Password");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(didReset);
    EXPECT_TRUE(machine->verifyPassword("cleo", "cleo-new-pw"));
    EXPECT_FALSE(machine->verifyPassword("cleo", "cleo-pw"));
    EXPECT_EQ(machine->journal().last()->who, "ana");
    for (const auto* secret : {"cleo-new-pw", "ana-pw", "cleo-pw"})
        EXPECT_EQ(log.joined().find(secret), std::string::npos) << "the log holds no password";
}

TEST_F(PasswordSheet, AWrongOldPasswordOrAMismatchChangesNothingAndLogsNoPassword) {
    const auto before = hashOf("ana");
    present("ana", true);
    ui.type("Old Password", "not-ana-pw");
    ui.type("New Password", "ana-new-pw");
    ui.type("Verify", "ana-new-pw");
    ui.tap("Change Password");
    EXPECT_EQ(ui.sheet().byId("change-password-error").title(), "The old password is incorrect.");
    // With the old password now right, the differing verification is the remaining reason to
    // refuse.
    ui.type("Old Password", "ana-pw");
    ui.type("Verify", "ana-other-pw");
    ui.tap("Change Password");
    EXPECT_EQ(ui.sheet().byId("change-password-error").title(),
              "The new password and its verification do not match.");
    EXPECT_EQ(hashOf("ana"), before);
    EXPECT_EQ(completions, 0);
    // "ana-pw" is also part of "not-ana-pw", so searching for it would catch either one in the
    // log.
    for (const auto* secret : {"not-ana-pw", "ana-new-pw", "ana-other-pw", "ana-pw"})
        EXPECT_EQ(log.joined().find(secret), std::string::npos) << "the log holds no password";
}
