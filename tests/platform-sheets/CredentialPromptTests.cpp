/*
 * Runs authentication requests through the credential prompt shown as a sheet over a test window,
 * and checks how each request ends. A request goes in through Authentication::perform, the driver
 * types into the sheet, and the outcome comes back through a callback into the fixture's result,
 * with the accepted name left in Authentication::unlockUserName. Refused entries keep the sheet up
 * and the result empty; success, cancelling or closing the window ends the request. The machine
 * and the registered right are process-wide, so they are set up before a request and reset after
 * each test.
 */
#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "shared/Authentication.h"
#include "support/BlankView.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// The prompt is built from the host's window, so it is declared after the host and is destroyed
// before it.
class CredentialPromptTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana", 501)
                      .user("cleo", "Cleo", 502)
                      .loggedIn("ana")
                      .build();
        AccountAdministration::setMachine(machine);
        AuthenticationConfiguration::shared().registerRights({"system.preferences.accounts"});
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }

    // Asks for an administrator over the pane's window; the prompt stays up.
    void startAuthentication() {
        // Clears the previous outcome, so a second request in the same test can't pass on the
        // first one's result.
        result.reset();
        // The null user asks for any administrator instead of one particular account.
        Authentication::perform({Authentication::Options::allowBiometrics}, nullptr, host.window().get(),
                                [this](AuthResult r) { result = r; });
        scheduler.runUntilIdle();
    }

    // Empty while a request is still open, which lets a test tell a waiting prompt from a
    // cancelled one.
    std::optional<AuthResult> result;

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    TestScheduler scheduler;
    CapturingLogSink log;
    ViewHost host{std::make_shared<BlankView>()};
    TestDriver ui{host, scheduler};
    CredentialPrompt prompt{host.window()};
};
} // namespace

TEST_F(CredentialPromptTest, AnAdministratorTypedIntoThePromptAuthenticates) {
    startAuthentication();
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(ui.textField("Name").value(), "ana") << "the prompt suggests the logged-in user";
    ui.type("Password", "ana-pw");
    // The typed password must not appear in the text drawing of the window, where a plain field
    // would show it.
    const auto drawn = outline(host);
    EXPECT_EQ(drawn.find("ana-pw"), std::string::npos) << drawn;
    ui.tap("Modify Settings");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(result, AuthResult::succeeded);
    EXPECT_EQ(Authentication::unlockUserName, "ana");
    EXPECT_EQ(log.joined().find("ana-pw"), std::string::npos);
}

TEST_F(CredentialPromptTest, ThePromptNamesTheHostAsThePanesTextsDo) {
    startAuthentication();
    EXPECT_TRUE(ui.sheet().has(Role::section, "Rostrel settings wants to make changes.")) << ui.outline();
}

TEST_F(CredentialPromptTest, ARefusedNameOrPasswordKeepsThePromptOpenForAnotherTry) {
    startAuthentication();
    EXPECT_FALSE(ui.sheet().hasId("credential-prompt-error")) << "no refusal before a first try";

    struct Try {
        std::string name;
        std::string password;
    };
    // The tries are an administrator with a wrong password, a standard user with the right one,
    // and an unknown name. All three must give the same message, so the prompt doesn't reveal
    // which part was wrong.
    for (const auto& [name, password] :
         std::vector<Try>{{"ana", "wrong"}, {"cleo", "cleo-pw"}, {"nobody", "x"}}) {
        ui.type("Name", name);
        ui.type("Password", password);
        ui.pressKey("return");
        // Stops the test here if the sheet has gone, because the checks below look inside it.
        ASSERT_TRUE(ui.sheetShown()) << name;
        EXPECT_EQ(ui.sheet().byId("credential-prompt-error").title(),
                  "The administrator name or password is incorrect.")
            << name;
        EXPECT_EQ(ui.sheet().secureField("Password").value(), "") << "cleared for another try";
        EXPECT_EQ(ui.textField("Name").value(), name) << "the name stays";
        EXPECT_FALSE(result) << "the pane hears nothing while the prompt is up";
    }

    ui.type("Name", "ana");
    // The password has to be typed again, since each refusal emptied the field.
    ui.type("Password", "ana-pw");
    ui.tap("Modify Settings");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(result, AuthResult::succeeded);
    EXPECT_EQ(Authentication::unlockUserName, "ana");
    EXPECT_EQ(log.joined().find("cleo-pw"), std::string::npos);
}

TEST_F(CredentialPromptTest, OnlyCancelClosesARefusedPrompt) {
    startAuthentication();
    // The name is left at the suggested "ana", so just the password is wrong.
    ui.type("Password", "wrong");
    ui.tap("Modify Settings");
    ASSERT_TRUE(ui.sheetShown());
    ui.tap("Cancel");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(result, AuthResult::canceled);
    EXPECT_FALSE(Authentication::unlockUserName);

    // The second request checks that the escape key ends the prompt as the Cancel button does.
    startAuthentication();
    ui.pressKey("escape");
    EXPECT_EQ(result, AuthResult::canceled);
}

TEST_F(CredentialPromptTest, AUsersOwnPromptAlsoStaysOpenUntilTheirPasswordIsTyped) {
    // 502 is the number cleo was given in SetUp.
    const auto cleo = UserRecord::findUserByID(502, true);
    ASSERT_TRUE(cleo);
    // Passing a user ties the request to that account: the prompt opens with cleo's name, and a
    // standard user's own password is enough.
    Authentication::perform({}, cleo, host.window().get(), [this](AuthResult r) { result = r; });
    scheduler.runUntilIdle();
    EXPECT_EQ(ui.textField("Name").value(), "cleo");
    // A valid password, but ana's. With cleo's name in the field it is refused, and the message
    // doesn't mention an administrator.
    ui.type("Password", "ana-pw");
    ui.pressKey("return");
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(ui.sheet().byId("credential-prompt-error").title(),
              "The name or password you entered is not correct.");
    EXPECT_EQ(ui.sheet().secureField("Password").value(), "");
    EXPECT_FALSE(result);

    ui.type("Password", "cleo-pw");
    ui.pressKey("return");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(result, AuthResult::succeeded);
    EXPECT_EQ(Authentication::unlockUserName, "cleo");
}

TEST_F(CredentialPromptTest, APromptForAClosedWindowEndsCancelled) {
    startAuthentication();
    ASSERT_TRUE(ui.sheetShown());
    host.window()->close();
    // Lets the work queued by closing the window run, so the request gets its outcome without any
    // key or button.
    scheduler.runUntilIdle();
    EXPECT_EQ(result, AuthResult::canceled);
}
