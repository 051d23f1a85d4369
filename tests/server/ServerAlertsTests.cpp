/*
 * Drives the network servers sheet against a simulated machine and checks the alerts that failed
 * or questioned requests raise. A test scripts what the binding service answers for an address,
 * then works the sheet through the driver and reads the alert's title, message and buttons.
 * Pressing a button is checked twice over: in the controller's flags, which record the answer or
 * clear the error, and in what the sheet or the configured servers show afterwards. The scheduler
 * has to be drained and the UI settled between those steps, since requests run on its virtual
 * clock.
 */
#include "ServerViewsFixture.h"

using namespace pane;
using namespace pane::testing;

namespace {

class ServerAlertsTest : public ServerViewsFixture {
protected:
    void SetUp() override {
        ServerViewsFixture::SetUp();
        show();
        openServers();
    }
    // fetch() moves the clock so the server information is in before the confirmation is tapped.
    // The final run and settle let the add's answer reach the screen, so callers can read an alert
    // straight away.
    void add(const std::string& address) {
        openAddSheet();
        typeInto("server-address", address);
        fetch();
        confirmAdd();
        scheduler.runUntilIdle();
        ui->settle();
    }
    // A failed ASSERT_TRUE leaves just this helper, not the calling test; it keeps alert() from
    // being read when no alert is up.
    void expectCriticalAlert(const std::string& title) {
        ASSERT_TRUE(ui->alertShown()) << ui->outline();
        EXPECT_EQ(ui->alert().title(), title);
        EXPECT_EQ(ui->alert().layout("severity"), "critical");
    }
};

TEST_F(ServerAlertsTest, ACertificateQuestionNamesTheAddressAndTrustRetriesTrusting) {
    script("one.test", "serverInfo", {{"results", {false, "", certificate("MIIBAAAA")}}});
    script("one.test", "add", nlohmann::json::object());
    add("one.test");
    expectCriticalAlert("This server provides SSL certificates. Do you want to trust the certificates from "
                        "one.test?");
    EXPECT_EQ(ui->alert().buttons(), (std::vector<std::string>{"Trust", "Don’t Trust"}));
    EXPECT_EQ(ui->alert().message(),
              "You can continue without trusting certificates. Trusting these certificates "
              "could allow unauthorized access to your computer.");
    ASSERT_TRUE(ui->pressAlertButton("Trust"));
    EXPECT_FALSE(controller().askForCertificateTrust.peek());
    EXPECT_TRUE(controller().trustCACert);
    EXPECT_EQ(controller().addressOfServerAskedAboutCATrust, "one.test");
    refresh();
    EXPECT_EQ(serverRow("one.test").texts().back(), "\u00A0Normal");
    ASSERT_EQ(section().servers.size(), 1u);
}

// If the address were spliced in before formatting, its own %@ and %s would be expanded and the
// title would differ.
TEST_F(ServerAlertsTest, AnAddressThatLooksLikeAFormatIsOnlyTheTitlesArgument) {
    script("%@%s.test", "serverInfo", {{"results", {false, "", certificate("MIIBAAAA")}}});
    add("%@%s.test");
    expectCriticalAlert("This server provides SSL certificates. Do you want to trust the certificates from "
                        "%@%s.test?");
}

// Two separate consents: declining the certificates still records the address, so the add goes on
// and meets the 9006 answer, which raises the SSL question.
TEST_F(ServerAlertsTest, DontTrustDeclinesOnlyTheCertificatesSoAServerWithoutSSLStillAsks) {
    script("one.test", "serverInfo", {{"results", {false, "", certificate("MIIBAAAA")}}});
    // {9006, 0} stays a JSON array because its elements are not string-led pairs, while the pair
    // around it becomes an object member.
    script("one.test", "add", {{"code", {9006, 0}}});
    add("one.test");
    ASSERT_TRUE(ui->pressAlertButton("Don’t Trust"));
    EXPECT_FALSE(controller().trustCACert);
    EXPECT_EQ(controller().addressOfServerAskedAboutCATrust, "one.test");
    EXPECT_EQ(controller().domainWarnedAboutNoSSL, "") << "no consent to a clear connection";
    scheduler.runUntilIdle();
    ui->settle();
    expectCriticalAlert("This server does not provide a secure (SSL) connection. Do you want to continue?");
    EXPECT_EQ(ui->alert().buttons(), (std::vector<std::string>{"Continue", "Cancel"}));
    ASSERT_TRUE(ui->pressAlertButton("Continue"));
    EXPECT_EQ(controller().domainWarnedAboutNoSSL, "one.test");
    scheduler.runUntilIdle();
    refresh();
    EXPECT_EQ(listedServers(), std::vector<std::string>{"one.test (Quorrel)"});
}

TEST_F(ServerAlertsTest, CancelOnTheSSLQuestionOnlyClosesIt) {
    script("plain.test", "add", {{"code", {9006, 0}}});
    add("plain.test");
    expectCriticalAlert("This server does not provide a secure (SSL) connection. Do you want to continue?");
    ASSERT_TRUE(ui->pressAlertButton("Cancel"));
    EXPECT_FALSE(controller().warnAboutNoSSL.peek());
    EXPECT_EQ(controller().domainWarnedAboutNoSSL, "");
    // Draining the scheduler shows that nothing queued reopens the question or adds the server.
    scheduler.runUntilIdle();
    EXPECT_FALSE(ui->alertShown());
    EXPECT_TRUE(section().servers.empty());
}

TEST_F(ServerAlertsTest, EachAddFailureShowsTheAlertAgainAfterItWasAcknowledged) {
    script("bad.test", "add", {{"code", {7777, 7777}}, {"description", "The directory said no."}});
    // The second round brings an error equal to the first, which must raise the alert again once
    // OK has emptied the optional.
    for (int attempt = 0; attempt < 2; ++attempt) {
        add("bad.test");
        expectCriticalAlert("Unable to add server.");
        EXPECT_EQ(ui->alert().message(), "The directory said no.");
        ASSERT_TRUE(ui->pressAlertButton("OK"));
        EXPECT_FALSE(controller().addServerError.peek().has_value()) << attempt;
        EXPECT_FALSE(ui->alertShown());
    }
}

TEST_F(ServerAlertsTest, AFetchErrorWaitsWhileTheAddSheetIsOpen) {
    script("gone.test", "serverInfo", {{"code", 2100}, {"description", "No such server."}});
    openAddSheet();
    typeInto("server-address", "gone.test");
    fetch();
    ASSERT_TRUE(controller().fetchServerInfoError.peek().has_value());
    EXPECT_FALSE(ui->alertShown()) << "held back while the add sheet is open";
    EXPECT_TRUE(addSheetShown());

    ASSERT_TRUE(ui->tap(ui->identified("add-server-cancel")));
    EXPECT_FALSE(ui->alertShown()) << "Cancel clears the form and its error";

    // An error that stands once no inner sheet is open is shown.
    controller().fetchServerInfoError = BindingError{2100, "No such server."};
    ui->settle();
    expectCriticalAlert("Unable to fetch server information.");
    EXPECT_EQ(ui->alert().message(), "No such server.");
    ASSERT_TRUE(ui->pressAlertButton("OK"));
    EXPECT_FALSE(controller().fetchServerInfoError.peek().has_value());
}

TEST_F(ServerAlertsTest, ARemovalFailureIsShownAndAcknowledged) {
    configure({{"dir.test", 1, 1, true, ""}});
    script("dir.test", "remove", {{"code", 7777}, {"description", "Still in use."}});
    // SetUp already read an empty list, so the new server has no row to select until this refresh.
    refresh();
    select("dir.test");
    prompt.answerWith("ana", MachineBuilder::passwordFor("ana"));
    ASSERT_TRUE(ui->tap(ui->identified("remove-server")));
    ASSERT_TRUE(ui->tap(ui->screen().byId("remove-server-action")));
    scheduler.runUntilIdle();
    ui->settle();
    expectCriticalAlert("Unable to remove server.");
    EXPECT_EQ(ui->alert().message(), "Still in use.");
    ASSERT_TRUE(ui->pressAlertButton("OK"));
    EXPECT_FALSE(controller().removeServerError.peek().has_value());
}

} // namespace
