/*
 * Runs the controller's server information fetch against scripted answers on a scheduler that the
 * tests move by hand. An address goes in through fetchServerInfo, a request starts after a
 * half-second pause, and the answer fills the form's domain, certificate and Active Directory flag
 * or sets an error. Calling addServer before the answer arrives leaves a confirmation waiting, and
 * several tests follow what becomes of it. Scripted latencies decide whether a request is still
 * running when it is looked at, so the amounts of time advanced matter as much as the order of
 * calls.
 */
#include "ServersFixture.h"

using namespace pane;
using namespace pane::testing;

namespace {

class InformationTest : public ServersFixture {};

// The calls fall at 0, 0.3 and 0.6 s, and each one restarts the half-second wait, so the request
// is due at 1.1 s. The test looks at 1.05 s and finds nothing, then at 1.15 s and finds one
// request carrying the last text. The latency of 5 s keeps that request running long enough to
// read its log.
TEST_F(InformationTest, KeystrokesLessThanHalfASecondApartStartOneRequestForTheLastText) {
    script("abc", "serverInfo", {{"latency", 5.0}});
    controller().fetchServerInfo("a");
    scheduler.advance(0.3);
    controller().fetchServerInfo("ab");
    scheduler.advance(0.3);
    controller().fetchServerInfo("abc");
    // Progress shows from the typing on, while there is still no request.
    EXPECT_TRUE(controller().showFetchInfoProgress.peek());
    scheduler.advance(0.45);
    EXPECT_EQ(controller().action.peek(), nullptr) << "nothing started before 1.1 s";
    scheduler.advance(0.1);
    ASSERT_NE(controller().action.peek(), nullptr);
    EXPECT_EQ(controller().action.peek()->setterLog(), std::vector<std::string>{"setServerName: abc"});
    // Ten seconds outlast the latency, so the answer is in and the action, the spinner and the
    // work item must all have been let go.
    scheduler.advance(10);
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().action.peek(), nullptr);
    EXPECT_FALSE(controller().showFetchInfoProgress.peek());
    EXPECT_EQ(controller().fetchInfoWorkItem, nullptr);
}

TEST_F(InformationTest, ClearingTheAddressSendsNothingAndClearsTheError) {
    controller().fetchServerInfo("a");
    // Attached after the first call, so the one notification counted belongs to the clearing. A
    // field that stayed quiet for equal values would give 0 here.
    NotificationCounter error(controller().fetchServerInfoError);
    controller().fetchServerInfo("");
    controller().updateAllRequiredInfoProvided();
    // Twice the half-second wait: the fetch left pending by "a" would have started by now if the
    // empty address had not withdrawn it.
    scheduler.advance(1);
    scheduler.runUntilIdle();
    EXPECT_EQ(error.count(), 1) << "an error field tells even none over none";
    EXPECT_EQ(controller().action.peek(), nullptr);
    EXPECT_FALSE(controller().showFetchInfoProgress.peek());
    EXPECT_FALSE(controller().allRequiredInfoProvided.peek());
    // With a fetch pending, addServer would move progress to 0 and wait. Here it must stay at -1,
    // the value for no progress.
    controller().addServer();
    EXPECT_EQ(controller().progressPercent.peek(), -1.0)
        << "no confirmation waits for a fetch that will not come";
}

// One scripted answer and the form it must leave behind. The entries of results are read by
// position: the Active Directory flag, the domain name, the certificate.
struct ShapeCase {
    const char* name;
    nlohmann::json script;
    bool activeDirectory;
    std::string domain;
    bool certificate;
};

// Entries are judged one by one, so a bad one does not spoil the rest: "yes" is no boolean and
// counts as false, yet the certificate beside it is kept. The domain name is taken over only along
// with a true flag; otherwise the typed address stays, as with "OTHER". A certificate that is
// empty or plain text counts as none.
TEST_F(InformationTest, ResultsOfEveryShapeAreReadAsTheyCan) {
    const std::vector<ShapeCase> cases = {
        {"defaults", nlohmann::json::object(), false, "srv.test", false},
        {"domain", {{"results", {true, "CORP.TEST", certificate("MIIB")}}}, true, "CORP.TEST", true},
        {"ill-typed flag", {{"results", {"yes", "CORP.TEST", certificate("MIIB")}}}, false, "srv.test", true},
        {"flag only", {{"results", {true}}}, true, "srv.test", false},
        {"directory server naming itself",
         {{"results", {false, "OTHER", certificate("")}}},
         false,
         "srv.test",
         false},
        {"no entries", {{"results", nlohmann::json::array()}}, false, "srv.test", false},
        {"no results", {{"results", nullptr}}, false, "srv.test", false},
        {"empty certificate", {{"results", {false, 5, certificate("")}}}, false, "srv.test", false},
        {"certificate as text", {{"results", {false, "", "MIIB"}}}, false, "srv.test", false},
    };
    for (const auto& c : cases) {
        script("srv.test", "serverInfo", c.script);
        typeAddress("srv.test");
        EXPECT_EQ(controller().newServerIsActiveDirectory.peek(), c.activeDirectory) << c.name;
        EXPECT_EQ(controller().serverDomain, c.domain) << c.name;
        EXPECT_EQ(controller().certificateData.has_value(), c.certificate) << c.name;
        // Without the reset, a flag or certificate from one row could decide the result of the
        // next.
        controller().resetNewServer();
    }
}

// The suggestion replaces what the user typed and is also handed to updateClientIDClosure, exactly
// once.
TEST_F(InformationTest, AnActiveDirectoryDomainGetsTheSuggestedComputerID) {
    binding([](DirectoryBindingSection& s) { s.suggestedComputerID = "ana-laptop"; });
    script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
    std::vector<std::string> copied;
    controller().updateClientIDClosure = [&](const std::string& id) { copied.push_back(id); };
    controller().clientComputerID = "typed";
    typeAddress("corp");
    EXPECT_EQ(controller().clientComputerID, "ana-laptop");
    EXPECT_EQ(copied, std::vector<std::string>{"ana-laptop"});
    EXPECT_EQ(controller().serverDomain, "CORP.TEST");

    // Asking again empties the field at once and fills it in a later scheduler turn, so the two
    // states are checked on either side of runUntilIdle.
    controller().suggestClientComputerID();
    EXPECT_EQ(controller().clientComputerID, "") << "cleared while the suggestion is made";
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().clientComputerID, "ana-laptop");
}

TEST_F(InformationTest, AFailureIsReportedAndCodeZeroIsDropped) {
    script("down.test", "serverInfo", {{"code", 0}});
    typeAddress("down.test");
    EXPECT_FALSE(controller().fetchServerInfoError.peek().has_value());

    script("down.test", "serverInfo", {{"code", 9100}, {"description", "No answer."}});
    // Set by hand to show that a failed fetch takes back the flag of an earlier answer.
    controller().newServerIsActiveDirectory = true;
    typeAddress("down.test");
    ASSERT_TRUE(controller().fetchServerInfoError.peek().has_value());
    EXPECT_EQ(controller().fetchServerInfoError.peek()->code, 9100);
    EXPECT_EQ(controller().errorMessage.peek(), "No answer.");
    EXPECT_TRUE(logs.contains(LogLevel::error, "Could not fetch server info: No answer. (9100."));
    EXPECT_FALSE(controller().newServerIsActiveDirectory.peek());
    EXPECT_FALSE(controller().showFetchInfoProgress.peek());
}

// A confirmation during a pending fetch is only remembered in joinAfterInfoReceived, with progress
// at 0. Once the answer names an Active Directory domain and the form has no name or password, the
// controller asks for them through requestMoreInfoClosure and puts progress back to -1 instead of
// sending a bind.
TEST_F(InformationTest, ConfirmingWhileFetchingAnActiveDirectoryDomainWithoutANameAsksForMore) {
    script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
    int reopened = 0;
    controller().requestMoreInfoClosure = [&] { ++reopened; };
    controller().fetchServerInfo("corp");
    controller().addServer();
    EXPECT_TRUE(controller().joinAfterInfoReceived);
    EXPECT_EQ(controller().progressPercent.peek(), 0.0);
    EXPECT_EQ(controller().progressStatus.peek(), "Fetching server information…");
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(controller().addServerMessage.peek(),
              "This server requires authentication. Please enter a name and password for the server.");
    EXPECT_EQ(controller().addServerMessageTextColor.peek(), PlatformColor::text);
    EXPECT_EQ(controller().progressPercent.peek(), -1.0);
    EXPECT_EQ(controller().action.peek(), nullptr) << "nothing was sent";
}

TEST_F(InformationTest, ConfirmingWhileFetchingWithCredentialsSendsTheBindOnceTheAnswerCame) {
    script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
    // Scripted under the domain from the answer, not the typed "corp", because that is the name
    // the bind goes to. The latency keeps the bind running so that it can be inspected.
    script("CORP.TEST", "bind", {{"latency", 5.0}});
    controller().userName = "administrator";
    controller().password = Secret("domain-pw");
    controller().fetchServerInfo("corp");
    controller().addServer();
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    ASSERT_NE(controller().action.peek(), nullptr);
    EXPECT_EQ(controller().action.peek()->kind(), BindingRequest::Kind::bind);
    EXPECT_EQ(setterLogOfRunning().front(), "setDomainName: CORP.TEST");
}

// If the failure left joinAfterInfoReceived set, the next successful fetch would add a server
// nobody confirmed. The slow add scripted for up.test would then still be visible as the action.
TEST_F(InformationTest, AFailedFetchDropsTheWaitingConfirmation) {
    script("down.test", "serverInfo", {{"code", 9100}});
    script("up.test", "add", {{"latency", 5.0}});
    controller().fetchServerInfo("down.test");
    controller().addServer();
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller().fetchServerInfoError.peek().has_value());
    EXPECT_FALSE(controller().joinAfterInfoReceived);
    typeAddress("up.test");
    EXPECT_EQ(controller().action.peek(), nullptr) << "a later address is not added unasked";
}

// Four form fields, the two flags that make credentials necessary, and the expected verdict.
struct RequiredCase {
    std::string domain, user, password, computer;
    bool activeDirectory, requiresAuth, provided;
};

// A domain is enough for a plain directory server. Either flag makes the name, password and
// computer ID necessary too: the third row fails for lack of a computer ID, the fifth for lack of
// a password.
TEST_F(InformationTest, TheFormMayBeConfirmedWhenEveryNeededFieldIsFilled) {
    const std::vector<RequiredCase> cases = {
        {"", "", "", "", false, false, false},
        {"dir.test", "", "", "", false, false, true},
        {"dir.test", "admin", "pw", "", false, true, false},
        {"dir.test", "admin", "pw", "mac", false, true, true},
        {"corp", "admin", "", "mac", true, false, false},
        {"corp", "admin", "pw", "mac", true, false, true},
    };
    for (const auto& c : cases) {
        controller().serverDomain = c.domain;
        controller().userName = c.user;
        controller().password = Secret(c.password);
        controller().clientComputerID = c.computer;
        controller().newServerIsActiveDirectory = c.activeDirectory;
        controller().newServerIsQuorrelAndRequiresAuth = c.requiresAuth;
        controller().updateAllRequiredInfoProvided();
        EXPECT_EQ(controller().allRequiredInfoProvided.peek(), c.provided) << c.domain << "/" << c.computer;
    }
}

// The old request starts at 0.5 s and answers at 1.5 s; the new one starts at 1.0 s and answers at
// 4.0 s. At 1.5 s the old answer brings a flag, a domain and a certificate, none of which may
// reach the form. Nor may its end clear the action, which by then belongs to the new request.
TEST_F(InformationTest, ASupersededFetchChangesNothing) {
    script("old.test", "serverInfo",
           {{"results", {true, "OLD.TEST", certificate("MIIB")}}, {"latency", 1.0}});
    script("new.test", "serverInfo", {{"latency", 3.0}});
    controller().fetchServerInfo("old.test");
    scheduler.advance(0.5);
    ASSERT_NE(controller().action.peek(), nullptr);
    controller().fetchServerInfo("new.test");
    scheduler.advance(1.0); // the old request answers, the new one has started
    scheduler.runUntilIdle();
    EXPECT_FALSE(controller().newServerIsActiveDirectory.peek());
    EXPECT_EQ(controller().serverDomain, "new.test");
    EXPECT_FALSE(controller().certificateData.has_value());
    ASSERT_NE(controller().action.peek(), nullptr);
    EXPECT_EQ(controller().action.peek()->address(), "new.test");
    scheduler.advance(3.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().action.peek(), nullptr);
}

// No newer request takes over the action here, so the end of the outdated one at 1.5 s must still
// leave it empty.
TEST_F(InformationTest, AnOlderFetchEndingAfterTheAddressWasClearedLetsGoOfTheAction) {
    script("old.test", "serverInfo", {{"latency", 1.0}});
    controller().fetchServerInfo("old.test");
    scheduler.advance(0.5);
    controller().fetchServerInfo("");
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().action.peek(), nullptr);
}

TEST_F(InformationTest, TheCertificateOfAnotherAddressIsClearedWhenItsFetchStarts) {
    script("one.test", "serverInfo", {{"results", {false, "", certificate("MIIB")}}});
    script("two.test", "serverInfo", {{"latency", 1.0}});
    typeAddress("one.test");
    ASSERT_TRUE(controller().certificateData.has_value());
    controller().fetchServerInfo("two.test");
    // The second fetch has just started and answers a second later, so an empty certificate at
    // this point comes from the start and not from the answer.
    scheduler.advance(0.5);
    EXPECT_FALSE(controller().certificateData.has_value());
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
}

} // namespace
