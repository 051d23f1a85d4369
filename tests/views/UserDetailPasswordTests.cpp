// The user section's identity rows: the full name and the password button,
// its sheet, and the password action a deep link runs.

#include <functional>

#include "platform/SystemBeep.h"
#include "ui/Elements.h"
#include "views/UserDetailView.h"
#include "views/UserSheetFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {

// Opens the password sheet in two ways, by the button in the row and by a deep link. Both are
// answered by the scripted prompt, whose request count tells whether an administrator was asked
// for.
class UserIdentity : public UserSheetFixture {
protected:
    // The password row of the open sheet.
    Scope passwordRow() const { return ui->sheet().within(ui->sheet().identified("password-row")); }
    // The link's work is queued and partly delayed: the idle run starts it, 0.2 seconds of the
    // scheduler's clock let the delayed part come due, and the settle brings the views up to date.
    void follow(const std::string& key) {
        controller().revealElement(key);
        scheduler.runUntilIdle();
        scheduler.advance(0.2);
        ui->settle();
    }
};

// Two users' sections at once, the first of which can be taken away.
class TwoSections final : public View {
public:
    TwoSections(std::shared_ptr<User> first, std::shared_ptr<User> second)
        : first_(std::move(first)), second_(std::move(second)) {}
    Element body() override {
        std::vector<Element> parts;
        // Reading the state inside body ties the view to it, so setting showFirst to false builds
        // the form again without the first section.
        if (showFirst.get())
            parts.push_back(Child<UserDetailView>([user = first_] {
                                return std::make_shared<UserDetailView>(user);
                            }).id("first"));
        // The factory captures its own shared pointer, so it does not depend on this view when it
        // runs. The separate ids keep the second section the same one when the first goes.
        parts.push_back(Child<UserDetailView>([user = second_] {
                            return std::make_shared<UserDetailView>(user);
                        }).id("second"));
        return Form(std::move(parts));
    }
    // Public, so that a test can take the first section away while both are shown.
    State<bool> showFirst{true};

private:
    std::shared_ptr<User> first_;
    std::shared_ptr<User> second_;
};

// One state of the password row. When present is false, the fields after it are not checked.
struct PasswordRowCase {
    std::string what;
    std::function<void(MachineBuilder&)> machine; // none: the fixture's
    std::string shown;
    // Runs once the sheet is open, so it changes live state and the row has to follow; empty for
    // no change.
    std::function<void(UserIdentity&, AccountsController&)> before;
    bool present;
    std::string title;
    bool enabled;
    std::string restriction; // the note under "Password"; "" none
    std::string symbol;
    bool ssoNote;
};

// Adam is added last, so a `with` chained after this function alters him and not zoe.
void standardMachine(MachineBuilder& builder) {
    builder.admin("zoe", "Zoe Admin", 501).user("adam", "Adam", 502).loggedIn("zoe");
}

} // namespace

TEST_F(UserIdentity, ThePasswordRowFollowsTheOwnRecordTheLocksAndSingleSignOn) {
    const std::string byProfile = "This setting has been configured by a profile.";
    const std::string byServer = "This setting has been configured by a server.";
    // The title depends on whose record is shown: "Change…" for the logged-in user, "Reset…" for
    // others. With nobody logged in, zoe's own sheet says "Reset…" as well, since no record can
    // count as one's own.
    const std::vector<PasswordRowCase> cases{
        {"own account", {}, "zoe", {}, true, "Change…", true, "", "", false},
        {"another user", {}, "adam", {}, true, "Reset…", true, "", "", false},
        {"nobody logged in",
         {},
         "zoe",
         [](UserIdentity&, AccountsController& c) { c.me = nullptr; },
         true,
         "Reset…",
         true,
         "",
         "",
         false},
        {"a mobile home",
         [](MachineBuilder& b) {
             standardMachine(b);
             // A mobile home takes the whole row away, where the locks below only disable its
             // button.
             b.with([](UserData& u) { u.mobileHome = true; });
         },
         "adam",
         {},
         false,
         "",
         false,
         "",
         "",
         false},
        {"a profile forbids changing it",
         [](MachineBuilder& b) {
             standardMachine(b);
             // The row shows zoe's own account, so the title stays "Change…" while the button is
             // disabled and the profile note appears, without a symbol.
             b.preference("com.velmora.vestrane", "ChangePasswordDisabled", true, true);
         },
         "zoe",
         {},
         true,
         "Change…",
         false,
         byProfile,
         "",
         false},
        {"a password server",
         [](MachineBuilder& b) {
             standardMachine(b);
             // This lock has a warning symbol beside its note; the profile lock has none.
             b.with([](UserData& u) { u.passwordServer = true; });
         },
         "adam",
         {},
         true,
         "Reset…",
         false,
         byServer,
         "warning-triangle-filled",
         false},
        {"synced with single sign-on",
         {},
         "adam",
         [](UserIdentity& t, AccountsController&) { t.user("adam")->ssoPasswordSynced = true; },
         true,
         "Reset…",
         false,
         "",
         "",
         true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        rebuild(test.machine);
        showPane();
        open(test.shown);
        // Calling an empty std::function throws, so rows without a step are skipped here.
        if (test.before)
            test.before(*this, controller());
        ui->settle();
        ASSERT_EQ(shows("password-row"), test.present) << ui->outline();
        // The lookups below would throw for a row that is not there.
        if (!test.present)
            continue;
        const auto button = passwordRow().identified("password-button");
        EXPECT_EQ(button.title(), test.title);
        EXPECT_EQ(button.enabled(), test.enabled);
        const auto restriction = passwordRow().findIfAny(Role::restriction, "password-restriction");
        // The note must be present exactly when the case names one. The single sign-on case
        // disables the button without it and has its own text further down.
        EXPECT_EQ(restriction.has_value(), !test.restriction.empty());
        if (restriction) {
            EXPECT_EQ(restriction->node().text, test.restriction);
            EXPECT_EQ(restriction->node().symbol, test.symbol);
            EXPECT_EQ(button.help(), test.restriction) << "the button's help says the same";
        }
        EXPECT_EQ(passwordRow().has(Role::text, "Your computer password is synced with your single sign-on "
                                                "password."),
                  test.ssoNote);
    }
}

TEST_F(UserIdentity, OwnPasswordOpensAtOnceAnotherUsersAfterThePromptAndNobodysIsNeverOwn) {
    struct Case {
        std::string what;
        std::string shown;
        bool meKnown;
        bool asks;
    };
    const std::vector<Case> cases{{"own account", "zoe", true, false},
                                  {"another user", "adam", true, true},
                                  {"nobody logged in", "zoe", false, true}};
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        rebuild({});
        showPane();
        // Cleared before the sheet opens, so the section is built without a known user from the
        // start.
        if (!test.meKnown)
            controller().me = nullptr;
        open(test.shown);
        // Scripted for one's own account too: a prompt that should not come would then be answered
        // and show up in the count below.
        answers->answerWith("zoe", "zoe-pw");
        ui->tap(passwordRow().identified("password-button"));
        EXPECT_EQ(answers->requests.size(), test.asks ? 1U : 0U);
        ASSERT_TRUE(ui->sheet().has(Role::secureField, "Verify")) << ui->outline();
        // The last case shows zoe, yet it must act like another user's: one prompt and no old
        // password.
        EXPECT_EQ(ui->sheet().has(Role::secureField, "Old Password"), !test.asks)
            << "only one's own change asks for the old password";
    }
}

TEST_F(UserIdentity, ACancelledPromptOpensNoSheet) {
    showPane();
    open("adam");
    const auto before = hashOf("adam");
    // With the prompt cancelled, neither the sheet nor the stored hash may change.
    answers->cancel();
    ui->tap(passwordRow().identified("password-button"));
    EXPECT_FALSE(ui->sheet().has(Role::secureField, "New Password"));
    EXPECT_TRUE(shows("password-row")) << "the detail sheet is still in front";
    EXPECT_EQ(hashOf("adam"), before);
}

TEST_F(UserIdentity, OnlyAReportedResetBringsTheDiskEncryptionPasswordAlong) {
    // The older disk encryption is set up first, so that a reset has a second password to bring
    // along and leaves a journal entry.
    rebuild([](MachineBuilder& b) { standardMachine(b.olderDiskEncryption()); });
    showPane();
    open("adam");
    answers->answerWith("zoe", "zoe-pw");
    ui->tap(passwordRow().identified("password-button"));
    // Something is typed before cancelling, to show that an entered password alone does not reach
    // the disk encryption.
    ui->type("New Password", "adam-new-pw");
    ui->tap("Cancel");
    EXPECT_FALSE(journalHas("resetDiskEncryptionPassword")) << "a cancelled sheet starts nothing";
    EXPECT_TRUE(shows("password-row"));

    // The second attempt asks again although zoe has just authenticated, so the answer is scripted
    // anew and the count below is two.
    answers->answerWith("zoe", "zoe-pw");
    ui->tap(passwordRow().identified("password-button"));
    ui->type("New Password", "adam-new-pw");
    ui->type("Verify", "adam-new-pw");
    ui->pressKey("return");
    EXPECT_TRUE(machine->verifyPassword("adam", "adam-new-pw"));
    EXPECT_EQ(answers->requests.size(), 2U) << "the sheet resets as the administrator who authenticated";
    const auto last = machine->journal().last();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->operation, "resetDiskEncryptionPassword");
    EXPECT_TRUE(last->succeeded());
    // Neither the machine's stored state nor the log may hold the new password as text.
    EXPECT_EQ(machine->toJson().dump().find("adam-new-pw"), std::string::npos) << "only its hash";
    EXPECT_EQ(log.joined().find("adam-new-pw"), std::string::npos);
}

TEST_F(UserIdentity, TheSheetsCompletionCallsTheDiskEncryptionOnlyForDidReset) {
    rebuild([](MachineBuilder& b) { standardMachine(b.olderDiskEncryption()); });
    showPane();
    open("adam");
    // Authenticated as an administrator, as the reset before the sheet is.
    answers->answerWith("zoe", "zoe-pw");
    // This leaves zoe authenticated while the sheet itself is cancelled, so the calls below differ
    // only in the response they pass.
    ui->tap(passwordRow().identified("password-button"));
    ui->tap("Cancel");
    // Never hosted: the completion is called directly, with the same password both times, so only
    // didReset can account for the journal entry.
    UserDetailView section(user("adam"));
    section.passwordSheetCompleted(ChangePasswordResponse::cancelled, Secret("adam-new-pw"));
    EXPECT_FALSE(journalHas("resetDiskEncryptionPassword"));
    section.passwordSheetCompleted(ChangePasswordResponse::didReset, Secret("adam-new-pw"));
    EXPECT_TRUE(journalHas("resetDiskEncryptionPassword"));
}

TEST_F(UserIdentity, ADeepLinkOpensTheOwnSheetAtOnceAndAnotherUsersAfterThePrompt) {
    showPane();
    // Without a name the link means the logged-in user, so zoe's section opens and changes her own
    // password with the old one.
    follow("changepassword");
    ASSERT_TRUE(ui->sheet().has(Role::secureField, "Old Password")) << ui->outline();
    EXPECT_TRUE(answers->requests.empty()) << "no administrator is asked for";
    ui->type("Old Password", "zoe-pw");
    ui->type("New Password", "zoe-new-pw");
    ui->type("Verify", "zoe-new-pw");
    ui->tap("Change Password");
    EXPECT_TRUE(machine->verifyPassword("zoe", "zoe-new-pw"));
    // Nobody authenticated: the disk-encryption password cannot follow, which is logged.
    EXPECT_TRUE(log.contains(LogLevel::info, "(nil UID)."));
    // Closing the detail sheet takes the section away, and with it the action it had lent to the
    // controller.
    ui->pressKey("escape", command);
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(controller().showPasswordSheet) << "a closed sheet lends nothing";

    // zoe's password was changed above, so the prompt needs the new one.
    answers->answerWith("zoe", "zoe-new-pw");
    follow("changepassword*adam");
    // Still a single request, as the change of her own password asked for nobody.
    EXPECT_EQ(answers->requests.size(), 1U);
    EXPECT_TRUE(ui->sheet().has(Role::secureField, "New Password")) << ui->outline();
    EXPECT_FALSE(ui->sheet().has(Role::secureField, "Old Password"));
}

TEST_F(UserIdentity, ADeepLinkThatSwapsTheShownUserFindsTheNewOnesAction) {
    showPane();
    // Adam's section lends its action first. The link then selects bea, so one section leaves as
    // another comes, and the controller must end up with bea's action.
    open("adam");
    answers->answerWith("zoe", "zoe-pw");
    follow("changepassword*bea");
    EXPECT_EQ(controller().selectedAccount.peek()->unixName(), "bea");
    ASSERT_TRUE(controller().showPasswordSheet) << "the section leaving took back only its own";
    // One prompt only: Adam's action must not have run on the way.
    EXPECT_EQ(answers->requests.size(), 1U);
    EXPECT_TRUE(ui->sheet().has(Role::text, "Reset Password for “bea”")) << ui->outline();
}

TEST_F(UserIdentity, ASectionLeavingAfterAnotherCameTakesBackOnlyItsOwnAction) {
    showPane();
    // The sections appear in this order, so bea's action is the one the controller holds when
    // Adam's section goes.
    auto both = std::make_shared<TwoSections>(user("adam"), user("bea"));
    ViewHost twoHost(both);
    // The second driver shares the scheduler with the pane's own, but looks only at this host's
    // sheets.
    TestDriver two(twoHost, scheduler);
    ASSERT_TRUE(controller().showPasswordSheet);
    both->showFirst = false;
    two.settle();
    ASSERT_TRUE(controller().showPasswordSheet) << "bea's section lent the action last and is still shown";
    answers->answerWith("zoe", "zoe-pw");
    // Called as the deep link would call it. The sheet names the user, which tells bea's action
    // from one left behind by Adam's section.
    controller().showPasswordSheet();
    two.settle();
    EXPECT_EQ(answers->requests.size(), 1U);
    EXPECT_TRUE(two.sheet().has(Role::text, "Reset Password for “bea”")) << two.outline();
}

TEST_F(UserIdentity, TheFullNameIsEditableWithItsWarningOrPlainForAMobileAccount) {
    showPane();
    open("adam");
    const auto field = ui->sheet().textField("User name");
    EXPECT_EQ(field.value(), "Adam");
    EXPECT_FALSE(field.focused()) << "the sheet opens without focus in the name";
    // An empty name is not accepted: the OK brings the warning, and the sheet stays open for
    // another try.
    ui->type("User name", "");
    ui->tap("OK");
    const auto warning = ui->sheet().identified("full-name-warning");
    EXPECT_EQ(warning.title(), "You did not enter a user name.");
    EXPECT_EQ(warning.color(), Color::red);
    ui->type("User name", "Adam Smith");
    EXPECT_FALSE(shows("full-name-warning")) << "the next accepted edit clears it";
    EXPECT_FALSE(ui->sheet().has(Role::text, "You did not enter a user name."));

    // nina is not local, so her name is plain text with no field to edit.
    rebuild([](MachineBuilder& b) {
        standardMachine(b);
        b.user("nina", "Nina Network", 1020).with([](UserData& u) { u.local = false; });
    });
    showPane();
    open("nina");
    EXPECT_FALSE(ui->sheet().has(Role::textField, "User name"));
    EXPECT_EQ(ui->sheet().identified("full-name").title(), "Nina Network");
}
