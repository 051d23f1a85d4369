/*
 * Drives the add-server sheet through the rendered interface and compares what it shows with what
 * the shared controller holds. Typing an address starts a fetch of the server's details, the
 * result decides whether credential fields appear and whether the confirm button is enabled, and
 * confirming closes the sheet and starts the add. When the add needs more from the user, the sheet
 * opens again, refilled from the controller. The fixture subscribes to two controller values and
 * logs their changes, so tests can check how often and in what order fetches and updates happen.
 * Scripted replies have to be set before the step that uses them.
 */
#include "ServerViewsFixture.h"

#include "server/AddServerView.h"
#include "server/EcholetServersController.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Starts each test with the servers sheet open and the add sheet still closed, so tests choose
// when the form is first built.
class AddSheetTest : public ServerViewsFixture {
protected:
    void SetUp() override {
        ServerViewsFixture::SetUp();
        show();
        openServers();
        // A fetch clears the fetch error first of all; the update reads the address the fetch stored.
        fetches = controller().fetchServerInfoError.subscribe([this] { calls.push_back("fetch"); });
        updates = controller().allRequiredInfoProvided.subscribe(
            [this] { calls.push_back("update " + controller().serverDomain); });
    }
    void TearDown() override {
        // The subscriptions go before the controller does.
        fetches.reset();
        updates.reset();
        ServerViewsFixture::TearDown();
    }
    // The update's flag is turned against its next value, so each update is seen.
    void armUpdate(bool next) { controller().allRequiredInfoProvided.setSilently(!next); }
    bool hasCredentials() const { return ui->screen().hasId("server-credentials"); }
    // Looks the control up again at each call, so it reads the interface as it is now and not an
    // element kept from before a redraw.
    std::string value(const std::string& identifier) const {
        return ui->screen().identified(identifier).value();
    }
    ui::Found confirmButton() const { return ui->screen().identified("add-server-confirm"); }

    // Filled by both subscriptions in order of arrival. Tests clear it before the step they
    // measure.
    std::vector<std::string> calls;
    ObservationSubscription fetches, updates;
};

TEST_F(AddSheetTest, OpeningFetchesNothingAndEachEditFetchesOnceThenUpdatesOnce) {
    openAddSheet();
    EXPECT_TRUE(calls.empty()) << "the copy of an empty form changes nothing";
    EXPECT_EQ(value("server-address"), "");
    armUpdate(true);
    typeInto("server-address", "d");
    EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "update d"}));
    calls.clear();
    // An empty address is incomplete, so the coming update sets the flag to false and the arming
    // is the reverse of the one for "d".
    armUpdate(false);
    typeInto("server-address", "");
    EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "update "}));
    EXPECT_FALSE(controller().showFetchInfoProgress.peek());
}

TEST_F(AddSheetTest, TheSpinnerKeepsItsPlaceWhileTheFetchIsNotRunning) {
    openAddSheet();
    // A function and not a stored element, because the same spinner is read before, during and
    // after the fetch and must be found anew each time.
    const auto spinner = [this] { return ui->screen().identified("fetch-info-progress"); };
    EXPECT_EQ(spinner().layout("opacity"), "0");
    EXPECT_EQ(spinner().layout("offset"), "-8,0");
    EXPECT_EQ(spinner().layout("controlSize"), "small");
    // Typing alone starts the fetch, so the spinner is visible here; fetch() below lets it finish.
    // It is hidden through opacity and stays in the layout.
    typeInto("server-address", "dir.test");
    EXPECT_EQ(spinner().layout("opacity"), "1");
    fetch();
    EXPECT_EQ(spinner().layout("opacity"), "0");
}

TEST_F(AddSheetTest, ADirectoryServerNeedsOnlyItsAddress) {
    openAddSheet();
    EXPECT_FALSE(confirmButton().enabled());
    typeInto("server-address", "dir.test");
    fetch();
    EXPECT_FALSE(hasCredentials());
    EXPECT_TRUE(confirmButton().enabled());
    EXPECT_EQ(confirmButton().title(), "OK");
}

TEST_F(AddSheetTest, ADomainAsksForItsSettingsAndSuggestsTheComputerID) {
    binding([](DirectoryBindingSection& s) { s.suggestedComputerID = "studio-7"; });
    // The reply's first result marks the address as an Active Directory domain and the second
    // gives the domain's full name. That is why credentials are required here and not for
    // "dir.test".
    script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
    openAddSheet();
    typeInto("server-address", "corp");
    fetch();
    ASSERT_TRUE(hasCredentials()) << ui->outline();
    EXPECT_EQ(ui->screen().byId("server-credentials").title(), "Active Directory Settings (required)");
    EXPECT_EQ(value("client-computer-id"), "studio-7");
    EXPECT_EQ(controller().clientComputerID, "studio-7");
    EXPECT_EQ(value("server-address"), "corp") << "the field keeps the typed text";
    // The computer ID is already filled in from the suggestion, so the user name and password are
    // what the form still lacks; once both are typed the button is enabled.
    EXPECT_FALSE(confirmButton().enabled());
    typeInto("server-user-name", "administrator");
    ui->type(ui->screen().identified("server-password"), "pw");
    EXPECT_EQ(controller().userName, "administrator");
    EXPECT_EQ(controller().password.reveal(), "pw");
    EXPECT_TRUE(confirmButton().enabled());
}

TEST_F(AddSheetTest, AuthenticatedBindingReopensTheSheetRefilledWithTheThreeFields) {
    // The codes are used one per attempt: the first add fails with 9005, which asks for
    // authentication, and a second would succeed with 0.
    script("dir.test", "add", {{"code", {9005, 0}}});
    openAddSheet();
    typeInto("server-address", "dir.test");
    fetch();
    // Drops the entries from typing the address, so the first one found later belongs to the
    // reopened sheet.
    calls.clear();
    confirmAdd();
    scheduler.runUntilIdle();
    ui->settle();
    ASSERT_TRUE(addSheetShown()) << "reopened: " << ui->outline();
    EXPECT_EQ(value("server-address"), "dir.test");
    EXPECT_EQ(calls.front(), "fetch") << "the refilled address is fetched again";
    EXPECT_TRUE(controller().showFetchInfoProgress.peek());
    EXPECT_EQ(controller().serverDomain, "dir.test");
    ASSERT_TRUE(hasCredentials());
    EXPECT_EQ(ui->screen().byId("server-credentials").title(), "") << "no header for a directory server";
    EXPECT_EQ(ui->screen().identified("add-server-message").node().text,
              "This server requires authenticated binding. Please enter a name and password for the server.");
    EXPECT_EQ(ui->screen().identified("add-server-message").color(), ui::Color::primary);
}

TEST_F(AddSheetTest, AFailedAuthenticationComesBackInRed) {
    // The first attempt gets 9005 and brings up the credential fields; the second, with a wrong
    // password, gets 5000. This test makes no third attempt.
    script("dir.test", "add", {{"code", {9005, 5000, 0}}});
    openAddSheet();
    typeInto("server-address", "dir.test");
    fetch();
    confirmAdd();
    scheduler.runUntilIdle();
    fetch(); // the reopened sheet's address
    typeInto("client-computer-id", "studio");
    typeInto("server-user-name", "ana");
    ui->type(ui->screen().identified("server-password"), "wrong");
    confirmAdd();
    // The second add and its failure are also carried through here, since the scheduler is not run
    // separately after confirming. The checks that follow look at the sheet that was opened again.
    fetch();
    ASSERT_TRUE(addSheetShown());
    EXPECT_EQ(ui->screen().identified("add-server-message").color(), ui::Color::red);
    EXPECT_EQ(value("server-user-name"), "ana") << "refilled from the controller";
    EXPECT_EQ(value("client-computer-id"), "studio");
}

TEST_F(AddSheetTest, AnExistingRecordAsksToOverwriteUntilTheFormIsReset) {
    script("dir.test", "add", {{"code", {4102, 0}}});
    openAddSheet();
    typeInto("server-address", "dir.test");
    fetch();
    confirmAdd();
    scheduler.runUntilIdle();
    ui->settle();
    ASSERT_TRUE(addSheetShown());
    EXPECT_EQ(confirmButton().title(), "Overwrite");
    // Cancelling resets the controller's form, which includes the pending overwrite question, so
    // the next sheet goes back to a plain "OK".
    ASSERT_TRUE(ui->tap(ui->identified("add-server-cancel")));
    openAddSheet();
    EXPECT_EQ(confirmButton().title(), "OK");
}

TEST_F(AddSheetTest, CancelClearsTheControllersFormSoTheNextSheetStartsEmpty) {
    openAddSheet();
    typeInto("server-address", "dir.test");
    ASSERT_TRUE(ui->tap(ui->identified("add-server-cancel")));
    EXPECT_FALSE(addSheetShown());
    EXPECT_EQ(controller().serverDomain, "");
    EXPECT_EQ(controller().userName, "");
    EXPECT_TRUE(controller().password.empty());
    EXPECT_EQ(controller().clientComputerID, "");
    EXPECT_FALSE(controller().addServerMessage.peek().has_value());
    // Opened again because the sheet copies its starting values from the controller; an address
    // left behind there would reappear in the field.
    openAddSheet();
    EXPECT_EQ(value("server-address"), "");
}

TEST_F(AddSheetTest, ConfirmClosesTheSheetAndStartsTheAddition) {
    // An empty script lets the add succeed without any special reply.
    script("dir.test", "add", nlohmann::json::object());
    openAddSheet();
    typeInto("server-address", "dir.test");
    fetch();
    confirmAdd();
    // Confirming returns to the servers sheet at once, before the add has finished. The list below
    // is compared after a refresh.
    EXPECT_TRUE(serversSheetShown());
    refresh();
    EXPECT_EQ(listedServers(), std::vector<std::string>{"dir.test (Quorrel)"});
    EXPECT_EQ(ui->pane().identified("server-status-text").node().text, " dir.test");
}

TEST_F(AddSheetTest, ChooseOpensTheLocalNetworkListWhoseCancelKeepsTheAddress) {
    openAddSheet();
    typeInto("server-address", "dir.test");
    // Cleared so that going to the network list and back must add nothing: returning with an
    // unchanged address may not start another fetch.
    calls.clear();
    ASSERT_TRUE(ui->tap(ui->identified("choose-server")));
    ASSERT_TRUE(ui->sheet().has(ui::Role::button, "Select")) << ui->outline();
    ASSERT_TRUE(ui->tap("Cancel"));
    ASSERT_TRUE(addSheetShown());
    EXPECT_EQ(value("server-address"), "dir.test");
    EXPECT_TRUE(calls.empty());
}

// What the local-network list's "Select" does: it writes the address through its binding.
TEST_F(AddSheetTest, AnAddressWrittenFromOutsideTheFieldIsFetchedToo) {
    openAddSheet();
    // Reaches the view object behind the drawn sheet to get at its address binding. The cast fails
    // the test if another view happens to be on screen.
    const auto content = ui->screen().all(ui::Role::view).front();
    auto sheet = std::dynamic_pointer_cast<AddServerView>(content.node().view);
    ASSERT_TRUE(sheet);
    armUpdate(true);
    // Goes round the text field and still has to cause one fetch followed by one update, so the
    // fetch depends on the value changing and not on key presses.
    sheet->serverDomain.set("picked.test");
    ui->settle();
    EXPECT_EQ(calls, (std::vector<std::string>{"fetch", "update picked.test"}));
    EXPECT_EQ(value("server-address"), "picked.test");
}

TEST_F(AddSheetTest, TheCredentialFieldsReachTheControllerOnlyOnChange) {
    script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
    openAddSheet();
    typeInto("server-address", "corp");
    fetch();
    // Changes the controller behind the sheet's back. If the view copied its fields on every
    // redraw, its older text would overwrite this name during settle().
    controller().userName = "set-elsewhere";
    ui->settle();
    EXPECT_EQ(controller().userName, "set-elsewhere") << "an unchanged field writes nothing back";
}

} // namespace
