// The password button's action as a deep link runs it: the change-password
// sheet for the own account at once, for another user after the prompt.

#include <gtest/gtest.h>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform/AccountAdministration.h"
#include "support/BlankView.h"
#include "support/TestSupport.h"
#include "ui/TestDriver.h"
#include "views/PasswordAction.h"

using namespace pane;
using namespace pane::testing;

namespace {
// Runs the action against a real controller and a CredentialPrompt on the host's window, so both
// the prompt and the password sheet are driven by typing. Members are destroyed in reverse order
// of declaration, so the prompt and the driver go before the host they refer to.
class PasswordAction : public ::testing::Test {
protected:
    void SetUp() override {
        // State left by an earlier test goes first, then the machine is installed, and only then
        // is the controller touched, so that it starts on this test's accounts.
        resetProcessStateForTesting();
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana Moreau", 501)
                      .user("chloe", "Chloé Laurent", 502)
                      .loggedIn("ana")
                      .olderDiskEncryption()
                      .build();
        AccountAdministration::setMachine(machine);
        AccountsController::shared();
        scheduler.runUntilIdle();
    }
    void TearDown() override {
        // The prompt goes first, and the idle run lets queued work finish while the machine is
        // still installed.
        prompt.reset();
        scheduler.runUntilIdle();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // What a user section showing `name` does when it appears.
    void showSectionOf(const std::string& name) {
        AccountsController::shared().showPasswordSheet =
            passwordAction(ui::CurrentWindowAction(host.window()), owner, AccountsCache::shared().user(name));
    }
    // A key is "changepassword" alone for the own account, or followed by "*" and a short name.
    // The scheduler's clock has to move 0.2 seconds on before the sheet is looked for.
    void follow(const std::string& key) {
        AccountsController::shared().revealElement(key);
        scheduler.runUntilIdle();
        scheduler.advance(0.2);
        ui.settle();
    }
    // The lookup is dereferenced unchecked, so the name must belong to an account of the machine.
    std::string hashOf(const std::string& name) const { return machine->userByName(name)->passwordHash; }

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    TestScheduler scheduler;
    CapturingLogSink log;
    ui::ViewHost host{std::make_shared<BlankView>()};
    ui::TestDriver ui{host, scheduler};
    std::unique_ptr<CredentialPrompt> prompt = std::make_unique<CredentialPrompt>(host.window());
    std::shared_ptr<int> owner = std::make_shared<int>(0);
};
} // namespace

TEST_F(PasswordAction, TheOwnAccountGetsTheSheetAtOnceWithItsOldPassword) {
    showSectionOf("ana");
    const auto before = hashOf("ana");
    follow("changepassword");
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_FALSE(ui.sheet().hasId("credential-prompt")) << "no administrator is asked for";
    ui.type("Old Password", "ana-pw");
    ui.type("New Password", "ana-new-pw");
    ui.type("Verify", "ana-new-pw");
    ui.tap("Change Password");
    EXPECT_FALSE(ui.sheetShown());
    // A different hash shows that something was stored; the check below shows that it is the
    // password typed.
    EXPECT_NE(hashOf("ana"), before);
    EXPECT_TRUE(machine->verifyPassword("ana", "ana-new-pw"));
    // Nobody authenticated: the disk-encryption password cannot follow, which is logged.
    EXPECT_TRUE(log.contains(LogLevel::info, "(nil UID)."));
}

TEST_F(PasswordAction, AnotherUserGetsThePromptThenTheSheetAndTheResetReachesTheDiskEncryption) {
    showSectionOf("chloe");
    const auto before = hashOf("chloe");
    follow("changepassword*chloe");
    EXPECT_EQ(AccountsController::shared().selectedAccount.peek()->unixName(), "chloe");
    ASSERT_TRUE(ui.sheetShown());
    // This first sheet is the prompt, answered as ana; the password sheet takes its place once the
    // queued answer has run.
    ui.type("Name", "ana");
    ui.type("Password", "ana-pw");
    ui.pressKey("return");
    scheduler.runUntilIdle();
    ui.settle();
    ASSERT_TRUE(ui.sheetShown());
    // Without the old password this is a reset, not a change.
    EXPECT_FALSE(ui.sheet().has(ui::Role::secureField, "Old Password"));
    ui.type("New Password", "chloe-new-pw");
    ui.type("Verify", "chloe-new-pw");
    ui.pressKey("return");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_NE(hashOf("chloe"), before);
    EXPECT_EQ(machine->toJson().dump().find("chloe-new-pw"), std::string::npos) << "only its hash";
    const auto last = machine->journal().last();
    // The journal may have no last entry, so this must hold before the entry is read.
    ASSERT_TRUE(last);
    EXPECT_EQ(last->operation, "resetDiskEncryptionPassword");
    EXPECT_TRUE(last->succeeded());
}

TEST_F(PasswordAction, ACancelledPromptOpensNoSheet) {
    showSectionOf("chloe");
    const auto before = hashOf("chloe");
    follow("changepassword*chloe");
    // The sheet in front is still the prompt, so this dismisses it and not a password sheet.
    ui.tap("Cancel");
    scheduler.runUntilIdle();
    ui.settle();
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(hashOf("chloe"), before);
}
