// The single sign-on rows on screen: the user section's rows for the logged-in
// user and another, the status line, the buttons that come and go, and what a
// press starts.

#include "SSOFixture.h"
#include "accounts/AccountsController.h"
#include "single-sign-on/DeviceSSOView.h"
#include "single-sign-on/UserSSOView.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

namespace pane::testing {
namespace {

// What the detail sheet and the servers sheet would show: both rows.
class RowsView final : public ui::View {
public:
    // The factories capture a reference to the shared controller itself, not to a local object, so
    // they stay usable after body() returns. The user view brings its own section, while the
    // device row has to be placed in one here.
    ui::Element body() override {
        using namespace ui;
        auto& sso = SSOController::shared();
        return Form(
            {Child<UserSSOView>([&sso] { return std::make_shared<UserSSOView>(sso); }),
             Section({Child<DeviceSSOView>([&sso] { return std::make_shared<DeviceSSOView>(sso); })})});
    }
};

class SSORows : public SSOFixture {
protected:
    // SetUp() calls this before it hands signOn to the builder, so edits to signOn made here still
    // reach the machine. Ben gets a status in this fixture, unlike in the controller's tests.
    void build(MachineBuilder& builder) override {
        SingleSignOnSection::User ben;
        ben.enabled = true;
        ben.actionButtonAction = 1;
        ben.actionButtonEnabled = true;
        // What ben's status becomes once action 1 is started: registration code 1 and no action
        // button. The last test relies on it.
        ben.scripts["1"] = {{"registrationStatus", 1}, {"actionButtonEnabled", false}};
        signOn.users["ben"] = ben;
        signOn.device.actionButtonAction = 2;
        signOn.device.actionButtonEnabled = true;
        builder.application("com.example.signon", "/Applications/Sign-On.app");
    }
    // The order matters: the driver holds a reference to the host and goes first, then the host
    // with its views. Work they left queued is run while the machine is still installed, and only
    // then does the base class take that away.
    void TearDown() override {
        ui.reset();
        host.reset();
        scheduler.runUntilIdle();
        SSOFixture::TearDown();
    }

    // The rows with `name` selected, after the accounts' first load.
    void show(const std::string& name) {
        auto& accounts = AccountsController::shared();
        scheduler.runUntilIdle();
        // A failed ASSERT returns from show() alone, not from the test that called it, which then
        // goes on without a host or driver.
        ASSERT_TRUE(accounts.me.peek());
        select(name);
        // Built after the selection, so the first rendering already shows the chosen user.
        host = std::make_unique<ui::ViewHost>(std::make_shared<RowsView>());
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
    }
    // Sets the user from the accounts' own list, so it needs the load done in show(). A name that
    // is not in the list changes nothing and reports nothing.
    void select(const std::string& name) {
        auto& accounts = AccountsController::shared();
        for (const auto& user : accounts.users.peek())
            if (user->unixName() == name)
                SSOController::shared().user = user;
        scheduler.runUntilIdle();
        // On the first call, from show(), there is no driver yet; on later calls the screen has to
        // catch up with the new user.
        if (ui)
            ui->settle();
    }
    // Direct children in screen order, so comparing the result checks the order of the rows as
    // well as their presence.
    std::vector<std::string> rowIds() const {
        std::vector<std::string> ids;
        for (const auto& row : ui->screen().byId("sso-user").node().children)
            ids.push_back(row->id);
        return ids;
    }
    ui::Scope row(const std::string& id) const { return ui->screen().withinId(id); }

    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
};

// The tokens row belongs to the logged-in user, here ana; the other three rows are there for both
// users.
TEST_F(SSORows, TheLoggedInUserHasFourRowsAndAnotherUserThree) {
    show("ana");
    const auto section = ui->section("Mersign");
    ASSERT_EQ(section.node().header.size(), 1u);
    EXPECT_EQ(section.node().header[0]->comment, "Section title.");
    EXPECT_EQ(rowIds(),
              (std::vector<std::string>{"sso-login", "sso-method", "sso-registration", "sso-tokens"}));
    EXPECT_EQ(row("sso-login").texts(), (std::vector<std::string>{"Login", "ana@example.org"}));
    EXPECT_EQ(row("sso-method").texts(), (std::vector<std::string>{"Method", "Password"}));
    EXPECT_EQ(row("sso-tokens").texts(),
              (std::vector<std::string>{"Tokens", " SSO tokens present", "Authenticate"}));
    select("ben");
    // Selecting ben on the open screen must take the tokens row away, not leave it empty.
    EXPECT_EQ(rowIds(), (std::vector<std::string>{"sso-login", "sso-method", "sso-registration"}));
    EXPECT_EQ(row("sso-registration").texts(),
              (std::vector<std::string>{"Registration", " Not registered", "Register"}));
}

// The flag alone decides whether the button exists, and the code only picks its title. Code 0 has
// none, so an enabled action with code 0 leaves an untitled button.
TEST_F(SSORows, AnEnabledActionWithCodeZeroShowsAButtonWithAnEmptyTitle) {
    changeUser("ana", [](auto& status) { status.actionButtonAction = 0; });
    show("ana");
    const auto button = row("sso-registration").byId("sso-registration-action");
    EXPECT_EQ(button.role(), ui::Role::button);
    EXPECT_EQ(button.title(), "");
}

TEST_F(SSORows, ACodeOutsideTheTableShowsAQuaternaryDotAndASpaceBeforeUnknown) {
    changeUser("ana", [](auto& status) { status.registrationStatus = 42; });
    show("ana");
    const auto line = row("sso-registration").all(ui::Role::hstack).front();
    EXPECT_EQ(line.layout("alignment"), "firstTextBaseline");
    // With no spacing in the stack, the gap between dot and text comes from the space that starts
    // the text, which is why the expected status texts begin with one.
    EXPECT_EQ(line.layout("spacing"), "0");
    const auto dot = ui->screen().within(line).all(ui::Role::image).front();
    EXPECT_EQ(dot.node().symbol, "dot-filled");
    EXPECT_EQ(dot.color(), ui::Color::quaternaryLabel);
    EXPECT_EQ(dot.layout("controlSize"), "small");
    EXPECT_EQ(ui->screen().within(line).texts(), std::vector<std::string>{" Unknown"});
}

TEST_F(SSORows, ButtonsAreAbsentNotDisabledWhileTheirFlagsAreOff) {
    changeUser("ana", [](auto& status) {
        status.actionButtonEnabled = false;
        status.authenticateButtonEnabled = false;
    });
    show("ana");
    EXPECT_TRUE(row("sso-registration").all(ui::Role::button).empty());
    EXPECT_TRUE(row("sso-tokens").all(ui::Role::button).empty());
}

TEST_F(SSORows, TheDeviceButtonGoesWhenItsFlagTurnsFalseAndTheIconAndNameStay) {
    show("ana");
    EXPECT_EQ(row("sso-device").texts(),
              (std::vector<std::string>{"Example Sign-On", " Registered", "Repair"}));
    changeDevice([](auto& device) { device.actionButtonEnabled = false; });
    // Settling the driver is enough to deliver the manager's notification and redraw the row.
    ui->settle();
    EXPECT_FALSE(row("sso-device").hasId("sso-device-action"));
    EXPECT_EQ(row("sso-device").texts(), (std::vector<std::string>{"Example Sign-On", " Registered"}));
    EXPECT_TRUE(row("sso-device").hasId("sso-icon"));
}

TEST_F(SSORows, APressStartsTheActionTheManagerReportsAtThatMoment) {
    show("ana");
    const auto repair = row("sso-registration").byId("sso-registration-action");
    ASSERT_EQ(repair.title(), "Repair");
    // The manager changes its mind; the button still says "Repair" when pressed.
    auto section = *machine->section<SingleSignOnSection>();
    section.users["ana"].actionButtonAction = 1;
    machine->setSection(section);
    // Nothing has run since the section was replaced, so the press is made on the stale title and
    // has to fetch the code itself: 1, not the 2 that "Repair" stands for.
    ASSERT_TRUE(ui->tap(repair));
    EXPECT_EQ(machine->journal().last()->target, "ana (action 1)");

    ASSERT_TRUE(ui->tap(row("sso-tokens").byId("sso-authenticate")));
    EXPECT_EQ(machine->journal().last()->target, "ana (action 3)");

    // The device's code 2 comes from build() and was not touched by the change to ana.
    ASSERT_TRUE(ui->tap(row("sso-device").byId("sso-device-action")));
    EXPECT_EQ(machine->journal().last()->target, "device (action 2)");
}

// Starting action 1 applies ben's script, and the row must follow by itself: code 1 gives the
// yellow dot and the progress text, and the cleared flag removes the button.
TEST_F(SSORows, RegisteringAnotherUserShowsItInProgressWithoutReopening) {
    show("ben");
    ASSERT_TRUE(ui->tap(row("sso-registration").byId("sso-registration-action")));
    EXPECT_EQ(machine->journal().last()->operation, "startUserSingleSignOnAction");
    EXPECT_EQ(machine->journal().last()->target, "ben (action 1)");
    // Looked up again after the press, with no new selection in between, so it shows what the open
    // screen holds now.
    const auto line = row("sso-registration").all(ui::Role::hstack).front();
    EXPECT_EQ(ui->screen().within(line).texts(), std::vector<std::string>{" Registration in progress"});
    EXPECT_EQ(ui->screen().within(line).all(ui::Role::image).front().color(), ui::Color::yellow);
    EXPECT_TRUE(row("sso-registration").all(ui::Role::button).empty());
}

} // namespace
} // namespace pane::testing
