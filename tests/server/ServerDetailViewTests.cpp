/*
 * Exercises the sheet that lists directory servers: its rows, the buttons that follow the
 * selection and a running action, the progress row, and the add and removal sheets opened from it.
 * Tests change the simulated configuration or the shared controller, let the scheduler and UI
 * catch up, and then read the rendered tree. An administrator's answer has to be queued in the
 * prompt before the tap that asks for it; one test leaves it out and acts while the prompt is
 * open. Elapsed time is virtual, so a slow add stays running until a test advances the clock or
 * cancels it.
 */
#include "ServerViewsFixture.h"

#include <utility>

#include "single-sign-on/SSOController.h"

using namespace pane;
using namespace pane::testing;

namespace {

class ServersSheetTest : public ServerViewsFixture {
protected:
    bool enabled(const std::string& identifier) const {
        return ui->screen().identified(identifier).enabled();
    }
    // An add that runs until the virtual clock passes its latency.
    void startSlowAdd(const std::string& address) {
        // The latency is 9 virtual seconds, and the only clock step here is the 0.5 s of fetch(),
        // taken before the confirmation. The action is therefore still set on return, and draining
        // the scheduler alone does not finish it.
        script(address, "add", {{"latency", 9.0}});
        openAddSheet();
        typeInto("server-address", address);
        fetch();
        confirmAdd();
        ASSERT_NE(controller().action.peek(), nullptr);
    }
};

TEST_F(ServersSheetTest, WithoutServersOnlyThePlaceholderAndAddAreThere) {
    show();
    openServers();
    const auto list = ui->screen().identified("network-servers-list");
    EXPECT_EQ(ui::textsOf(list.node()), std::vector<std::string>{"No Servers"});
    EXPECT_EQ(ui->screen().byId("no-servers").color(), ui::Color::secondary);
    EXPECT_TRUE(enabled("add-server"));
    EXPECT_FALSE(enabled("remove-server"));
    EXPECT_TRUE(enabled("network-servers-done"));
    EXPECT_FALSE(ui->screen().hasId("device-sso"));
}

TEST_F(ServersSheetTest, RowsShowNameTypeDotAndStatusAndSelectByName) {
    // CORP.TEST has 2 as its second value and 0 as its third: the row labels it Active Directory,
    // and with the fourth value false its dot is gray and its status unknown.
    configure({{"dir.test", 1, 1, true, ""}, {"CORP.TEST", 2, 0, false, ""}});
    show();
    openServers();
    EXPECT_EQ(ui->screen().section("Network Servers").identifier(), "");
    const auto corp = serverRow("CORP.TEST");
    EXPECT_EQ(ui::textsOf(corp.node()), (std::vector<std::string>{"CORP.TEST", " (Active Directory)",
                                                                  "\u00A0Unknown, missing policy"}));
    const auto dots = ui->screen().within(corp).all(ui::Role::image);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].node().symbol, "dot-filled");
    EXPECT_EQ(dots[0].color(), ui::Color::gray);
    EXPECT_EQ(ui->screen().within(corp).text(" (Active Directory)").color(), ui::Color::secondary);
    EXPECT_EQ(ui->screen().within(corp).text("\u00A0Unknown, missing policy").font(), ui::Font::subheadline);

    select("dir.test");
    EXPECT_TRUE(enabled("remove-server"));
    // A refresh makes new server objects; the selection still matches by name.
    refresh();
    EXPECT_TRUE(enabled("remove-server"));
    // The selection is kept as the name dir.test, so a list holding just CORP.TEST leaves it
    // without a match and Remove is disabled again.
    configure({{"CORP.TEST", 2, 1, true, ""}});
    refresh();
    EXPECT_FALSE(enabled("remove-server")) << "the selected server is gone";
}

TEST_F(ServersSheetTest, WhileAnActionRunsAddRemoveAndDoneWait) {
    configure({{"dir.test", 1, 1, true, ""}});
    show();
    openServers();
    // Without this selection Remove would be disabled anyway, and its check below would say
    // nothing about the running action.
    select("dir.test");
    startSlowAdd("new.test");
    controller().action.peek()->reportProgress(0.35, "Adding new.test…");
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(ui->screen().identified("server-progress").node().progressValue, 0.35);
    EXPECT_FALSE(enabled("add-server"));
    EXPECT_FALSE(enabled("remove-server"));
    EXPECT_FALSE(enabled("network-servers-done"));
    // These two stay usable during an action because both are ways to end it: the utility button
    // closes the sheet and cancels, as a later test shows.
    EXPECT_TRUE(enabled("open-quorrel-utility"));
    EXPECT_TRUE(enabled("cancel-server-action"));

    ASSERT_TRUE(ui->tap(ui->identified("cancel-server-action")));
    EXPECT_EQ(controller().action.peek(), nullptr);
    EXPECT_FALSE(ui->screen().findIfAny(ui::Role::hstack, "server-progress-row").has_value());
    EXPECT_TRUE(enabled("add-server"));
}

struct ProgressCase {
    double percent;
    bool shown;
    std::optional<double> value; // none: the indeterminate spinner
};

TEST_F(ServersSheetTest, TheProgressRowFollowsThePercentage) {
    show();
    openServers();
    // A negative percentage hides the row, zero shows it with a spinner, and a value above zero
    // such as 0.35 is passed on as the indicator's value. The closing -1.0 checks that a row
    // already shown goes away again.
    for (const auto& c : std::vector<ProgressCase>{{-1.0, false, std::nullopt},
                                                   {0.0, true, std::nullopt},
                                                   {0.35, true, 0.35},
                                                   {-1.0, false, std::nullopt}}) {
        controller().progressPercent = c.percent;
        // The placeholder has to come out unchanged, which shows the status is displayed as plain
        // text and not formatted.
        controller().progressStatus = "Binding %@…";
        ui->settle();
        const auto progress = ui->screen().findIfAny(ui::Role::hstack, "server-progress-row");
        ASSERT_EQ(progress.has_value(), c.shown) << c.percent;
        if (!progress)
            continue;
        const auto indicator = ui->screen().identified("server-progress");
        EXPECT_EQ(indicator.node().progressValue, c.value) << c.percent;
        EXPECT_EQ(indicator.node().style, "circular");
        EXPECT_EQ(indicator.layout("controlSize"), "small");
        EXPECT_EQ(ui->screen().identified("server-progress-status").node().text, "Binding %@…");
        const auto cancel = ui->screen().identified("cancel-server-action");
        EXPECT_EQ(cancel.title(), "Cancel");
        EXPECT_EQ(cancel.layout("buttonStyle"), "borderless");
        EXPECT_EQ(ui->screen().within(cancel).all(ui::Role::image).front().node().symbol,
                  "cross-circle-filled");
    }
}

TEST_F(ServersSheetTest, OpenUtilityClosesTheSheetAndCancelsTheRunningAction) {
    show();
    openServers();
    startSlowAdd("new.test");
    ASSERT_TRUE(ui->tap(ui->identified("open-quorrel-utility")));
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(controller().action.peek(), nullptr);
    EXPECT_EQ(controller().progressPercent.peek(), -1.0);
    // Ten seconds exceed the add's latency of nine, so an add that had survived the cancellation
    // would have configured the server by now.
    scheduler.advance(10.0);
    scheduler.runUntilIdle();
    EXPECT_TRUE(section().servers.empty()) << "the cancelled add never lands";
}

TEST_F(ServersSheetTest, ClosingWhileAConfirmationWaitsForTheServerInformationCancelsIt) {
    // The add is scripted to succeed, so a confirmation that outlived the sheet would show up as a
    // configured server.
    script("new.test", "add", nlohmann::json::object());
    show();
    openServers();
    openAddSheet();
    typeInto("server-address", "new.test");
    confirmAdd(); // before the fetch has started
    ASSERT_TRUE(controller().joinAfterInfoReceived);
    EXPECT_EQ(controller().action.peek(), nullptr);
    ASSERT_TRUE(ui->tap(ui->identified("network-servers-done")));
    EXPECT_FALSE(controller().joinAfterInfoReceived);
    // Only now does the clock reach the fetch of the typed address; with the waiting flag cleared,
    // its answer must not start an add.
    fetch();
    EXPECT_TRUE(section().servers.empty());
    EXPECT_EQ(controller().progressPercent.peek(), -1.0);
}

TEST_F(ServersSheetTest, AddAndRemoveAskForAnAdministratorFirst) {
    configure({{"dir.test", 1, 1, true, ""}});
    show();
    openServers();
    prompt.cancel();
    ASSERT_TRUE(ui->tap(ui->identified("add-server")));
    EXPECT_FALSE(addSheetShown());
    select("dir.test");
    prompt.cancel();
    ASSERT_TRUE(ui->tap(ui->identified("remove-server")));
    EXPECT_TRUE(serversSheetShown()) << "no removal sheet";
    EXPECT_EQ(prompt.requests.size(), 2u);

    openAddSheet();
    EXPECT_TRUE(addSheetShown());
}

struct CriticalCase {
    std::optional<std::string> node;
    std::string server;
    bool critical;
};

TEST_F(ServersSheetTest, RemovalIsCriticalWhenTheUsersNodeIsOfTheServersKind) {
    const std::vector<CriticalCase> cases = {
        {"/LDAPv3/dir.test", "dir.test", true},
        {"/LDAPv3/other.test", "dir.test", true}, // by kind, not by server
        {"/LDAPv3/dir.test", "CORP.TEST", false},
        {"/Active Directory/CORP", "CORP.TEST", true},
        {"/Active Directory/CORP", "dir.test", false},
        {"/ldapv3/dir.test", "dir.test", false}, // the prefix test heeds case
        {"/Local/Default", "dir.test", false},
        {std::nullopt, "dir.test", false}, // not known yet: not critical
    };
    // The second value sets the kind: 1 goes with nodes under /LDAPv3/, 2 with those under /Active
    // Directory/. So /LDAPv3/other.test makes removing dir.test critical, though it names another
    // server.
    configure({{"dir.test", 1, 1, true, ""}, {"CORP.TEST", 2, 1, true, ""}});
    show();
    for (const auto& c : cases) {
        controller().sourceNode = c.node;
        openServers();
        select(c.server);
        prompt.answerWith("ana", MachineBuilder::passwordFor("ana"));
        ASSERT_TRUE(ui->tap(ui->identified("remove-server")));
        ASSERT_TRUE(ui->screen().hasId("remove-server-sheet")) << ui->outline();
        const auto title = ui->screen().byId("remove-server-title").texts().front();
        EXPECT_EQ(title.find("containing your current user record") != std::string::npos, c.critical)
            << c.node.value_or("none") << " " << c.server;
        // Both sheets are closed so the next round can open them afresh with its own node.
        ASSERT_TRUE(ui->tap(ui->screen().byId("remove-server-safe")));
        ASSERT_TRUE(ui->tap(ui->identified("network-servers-done")));
    }
}

TEST_F(ServersSheetTest, ARemovalWithoutASelectionShowsNoSheet) {
    configure({{"dir.test", 1, 1, true, ""}});
    show();
    openServers();
    select("dir.test");
    // No answer is queued here, so the prompt keeps its completion in prompt.open until the test
    // calls it.
    ASSERT_TRUE(ui->tap(ui->identified("remove-server")));
    ASSERT_TRUE(prompt.open) << "the prompt waits for its answer";
    // The server goes while the administrator is asked.
    configure({});
    refresh();
    PromptAnswer answer;
    answer.cancelled = false;
    answer.userName = "ana";
    answer.password = Secret(MachineBuilder::passwordFor("ana"));
    // exchange empties prompt.open before the old completion runs, so a prompt opened by that
    // completion would not be overwritten.
    std::exchange(prompt.open, nullptr)(std::move(answer));
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_TRUE(serversSheetShown());
    EXPECT_FALSE(ui->screen().hasId("remove-server-sheet"));
}

TEST_F(ServersSheetTest, ASelectionLostUnderTheRemovalSheetClosesIt) {
    configure({{"dir.test", 1, 1, true, ""}});
    show();
    openServers();
    select("dir.test");
    prompt.answerWith("ana", MachineBuilder::passwordFor("ana"));
    ASSERT_TRUE(ui->tap(ui->identified("remove-server")));
    ASSERT_TRUE(ui->screen().hasId("remove-server-sheet"));
    configure({});
    refresh();
    EXPECT_TRUE(serversSheetShown()) << ui->outline();
    // Another server listed later does not bring the sheet back.
    configure({{"dir.test", 1, 1, true, ""}});
    // It has the old name, so a selection still held by name would match again and could reopen
    // the sheet.
    refresh();
    EXPECT_TRUE(serversSheetShown());
}

TEST_F(ServersSheetTest, StopUsingServerRemovesItAndTheListSaysNoServers) {
    configure({{"dir.test", 1, 1, true, ""}});
    script("dir.test", "remove", nlohmann::json::object());
    show();
    openServers();
    select("dir.test");
    prompt.answerWith("ana", MachineBuilder::passwordFor("ana"));
    ASSERT_TRUE(ui->tap(ui->identified("remove-server")));
    ASSERT_TRUE(ui->tap(ui->screen().byId("remove-server-action")));
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(ui::textsOf(ui->screen().identified("network-servers-list").node()),
              std::vector<std::string>{"No Servers"});
    EXPECT_EQ(ui->pane().identified("server-status-text").node().text, " ");
}

TEST_F(ServersSheetTest, DeviceSingleSignOnAppearsWhileTheSheetIsOpen) {
    show();
    openServers();
    EXPECT_FALSE(ui->screen().hasId("device-sso"));
    // The flag changes after the sheet is open, so the view has to follow the shared controller
    // and not a value read at opening.
    SSOController::shared().deviceSSOEnabled = true;
    ui->settle();
    ASSERT_TRUE(ui->screen().hasId("device-sso"));
    EXPECT_EQ(ui->screen().byId("device-sso").title(), "Mersign");
    EXPECT_TRUE(ui->screen().hasId("sso-device"));
    SSOController::shared().deviceSSOEnabled = false;
    ui->settle();
    EXPECT_FALSE(ui->screen().hasId("device-sso"));
}

} // namespace
