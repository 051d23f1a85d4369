/*
 * Shows the sheet for removing a server in a test host and works it through its element ids. A
 * configured server is looked up in the controller's list, the view is built for it with or
 * without the risk flag, and the tests read its texts and buttons or tap them. Taps reach the same
 * controller that the fixture scripts, so their effect is read from the running request, from the
 * configured servers and from the observable that keeps the sheet open.
 */
#include "ServersFixture.h"

#include "server/RemoveServerView.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::testing;

namespace {

using Server = ServersController::Server;

class RemoveServerViewTest : public ServersFixture {
protected:
    void SetUp() override {
        ServersFixture::SetUp();
        // Apart from the name, the entries differ in their second value: 1 for the one presented
        // as a Directory Server, 2 for the one presented as an Active Directory domain.
        binding([](DirectoryBindingSection& s) {
            s.servers = {{"dir.test", 1, 1, true, ""}, {"CORP.TEST", 2, 1, true, ""}};
        });
        // Fills the controller's list, which listed() searches; without this it would find neither
        // server.
        controller().startUpdating();
        scheduler.runUntilIdle();
    }
    // The driver was built on the host, so it goes first, and both go before the base fixture is
    // torn down. Left to the member destructors, they would outlast that teardown.
    void TearDown() override {
        ui.reset();
        host.reset();
        ServersFixture::TearDown();
    }
    // Gives null for a name that is not in the list, and show() hands the result straight to the
    // view, so pass one of the names configured in SetUp.
    std::shared_ptr<Server> listed(const std::string& name) {
        for (const auto& server : controller().servers.peek()) {
            if (server->name.peek() == name)
                return server;
        }
        return nullptr;
    }
    void show(const std::string& name, bool critical) {
        // Set again on each call because a tap in an earlier round may have closed the sheet. The
        // view gets a binding to this member and closes itself through it.
        presented = true;
        auto view = std::make_shared<RemoveServerView>(listed(name), ui::bind(presented), critical);
        host = std::make_unique<ui::ViewHost>(view);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
    }
    std::string title() { return ui->byId("remove-server-title").texts().front(); }
    std::string subtitle() { return ui->byId("remove-server-subtitle").texts().front(); }

    Observed<bool> presented{false};
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
};

// The expected wording for one kind of server at one level of risk; action and safe are the titles
// of the two buttons.
struct TextCase {
    std::string server;
    bool critical;
    std::string title;
    std::string subtitle;
    std::string action, safe;
};

// The kind of server picks the wording and the button titles, and the risk adds to the title and
// the warning. The texts are compared whole, down to small differences: "for this Domain" becomes
// "for the Domain" in the critical text, and "cannot be undone" appears for directory servers
// alone.
TEST_F(RemoveServerViewTest, TheTextsFollowTheKindOfServerAndTheRisk) {
    const std::vector<TextCase> cases = {
        {"dir.test", false, "Stop using the Directory Server?",
         "Are you sure you want to stop using the Directory Server dir.test? This action cannot be undone.",
         "Stop Using Server", "Cancel"},
        {"dir.test", true, "Stop using the Directory Server containing your current user record?",
         "Are you sure you want to stop using the Directory Server dir.test? It appears that this server "
         "contains the "
         "user record that is currently logged into this computer. Removing this server could cause serious "
         "problems "
         "that are difficult or impossible to repair. This action cannot be undone.",
         "Stop Using Server", "Cancel"},
        {"CORP.TEST", false, "Unbind from the Active Directory Domain?",
         "Are you sure you want to unbind from the Active Directory Domain CORP.TEST? To do this you’ll need "
         "to enter "
         "an administrator name and password for this Domain.",
         "Unbind", "Don’t Unbind"},
        {"CORP.TEST", true, "Unbind from the Active Directory Domain containing your current user record?",
         "Are you sure you want to unbind from the Active Directory Domain CORP.TEST? It appears that this "
         "domain "
         "contains the user record that is currently logged into this computer. Unbinding from this domain "
         "could "
         "cause serious problems that are difficult or impossible to repair. To do this you’ll need to enter "
         "an "
         "administrator name and password for the Domain.",
         "Unbind", "Don’t Unbind"},
    };
    for (const auto& c : cases) {
        show(c.server, c.critical);
        EXPECT_EQ(title(), c.title);
        EXPECT_EQ(subtitle(), c.subtitle);
        EXPECT_EQ(ui->byId("remove-server-action").title(), c.action);
        EXPECT_EQ(ui->byId("remove-server-safe").title(), c.safe);
        // Credentials are asked for only when unbinding from a domain.
        const bool fields = c.server == "CORP.TEST";
        EXPECT_EQ(ui->screen().hasId("remove-server-user-name"), fields) << c.server;
        EXPECT_EQ(ui->screen().hasId("remove-server-password"), fields) << c.server;
        // Driver before host, because the next show() replaces the host first, while an old driver
        // would still exist.
        ui.reset();
        host.reset();
    }
}

// At risk the two buttons trade placement and role: the safe one takes the confirmation place and
// the removing one the cancel role. The removal stays enabled in both cases, so the risk changes
// the default and forbids nothing.
TEST_F(RemoveServerViewTest, TheRiskMovesTheDefaultToTheSafeButton) {
    for (const bool critical : {false, true}) {
        show("dir.test", critical);
        const auto action = ui->byId("remove-server-action");
        const auto safe = ui->byId("remove-server-safe");
        EXPECT_EQ(action.placement(),
                  critical ? ui::ToolbarPlacement::automatic : ui::ToolbarPlacement::confirmationAction);
        EXPECT_EQ(action.buttonRole(), critical ? ui::ButtonRole::cancel : ui::ButtonRole::none);
        EXPECT_EQ(safe.placement(),
                  critical ? ui::ToolbarPlacement::confirmationAction : ui::ToolbarPlacement::automatic);
        EXPECT_EQ(safe.buttonRole(), critical ? ui::ButtonRole::none : ui::ButtonRole::cancel);
        EXPECT_TRUE(action.enabled());
        ui.reset();
        host.reset();
    }
}

TEST_F(RemoveServerViewTest, StopUsingServerRemovesItAndClosesTheSheet) {
    show("dir.test", false);
    ui->tap(ui->byId("remove-server-action"));
    // The sheet closes with the tap itself; the removal is carried out only when the scheduler
    // runs.
    EXPECT_FALSE(presented.peek());
    scheduler.runUntilIdle();
    ASSERT_EQ(section().servers.size(), 1u);
    EXPECT_EQ(section().servers.front().name, "CORP.TEST");
}

TEST_F(RemoveServerViewTest, UnbindSendsTheTypedCredentialsAndEmptiesTheFields) {
    // The latency leaves the request running after the tap, so its credentials can be read.
    script("CORP.TEST", "unbind", {{"latency", 1.0}});
    show("CORP.TEST", false);
    ui->type(ui->byId("remove-server-user-name"), "domain-admin");
    ui->type(ui->byId("remove-server-password"), "domain-pw");
    ui->tap(ui->byId("remove-server-action"));
    EXPECT_FALSE(presented.peek());
    ASSERT_NE(controller().action.peek(), nullptr);
    EXPECT_EQ(controller().action.peek()->setterLog().front(), "setUserName: domain-admin");
    EXPECT_EQ(controller().action.peek()->options().password.reveal(), "domain-pw");
    // The fields empty as soon as the request is sent, while the request keeps its own copy of the
    // password, as the check above shows.
    EXPECT_EQ(ui->byId("remove-server-user-name").value(), "");
    EXPECT_EQ(ui->byId("remove-server-password").value(), "");
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller().password.empty()) << "the ended request reset the form";
    EXPECT_EQ(section().servers.size(), 1u);
}

TEST_F(RemoveServerViewTest, TheSafeButtonsSendNothingAndClearTheAddForm) {
    for (const auto* name : {"dir.test", "CORP.TEST"}) {
        show(name, false);
        // Stands for a half-filled add form, which the safe button must clear as well.
        controller().serverDomain = "typed.test";
        // The sheet for dir.test has no name field to type into.
        if (std::string(name) == "CORP.TEST")
            ui->type(ui->byId("remove-server-user-name"), "domain-admin");
        ui->tap(ui->byId("remove-server-safe"));
        EXPECT_FALSE(presented.peek());
        EXPECT_EQ(controller().action.peek(), nullptr) << name;
        EXPECT_EQ(controller().serverDomain, "") << name;
        // Gives a wrongly queued removal the chance to run before the servers are counted.
        scheduler.runUntilIdle();
        EXPECT_EQ(section().servers.size(), 2u) << name;
        ui.reset();
        host.reset();
    }
}

} // namespace
