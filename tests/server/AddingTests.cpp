/*
 * Checks how the controller turns the add form into a request and how the request's outcome
 * changes the form. Typing an address fetches server details from scripted replies, addServer
 * either stops at a question or starts one request, and running the scheduler carries that request
 * to success or failure. The tests read the request's setter log to see what was sent, then the
 * controller's values to see which message, question or reset followed. Answers such as accepting
 * no SSL, overwriting or trusting a certificate are stored on the controller and take effect at
 * the next addServer. That makes the order fixed: script the reply, type the address, record
 * answers or credentials, then confirm.
 */
#include "ServersFixture.h"

#include "platform/SearchPolicyTrigger.h"

using namespace pane;
using namespace pane::testing;

namespace {

using Log = std::vector<std::string>;

// Adds the two confirm helpers used throughout. Their returned log is a copy taken while the
// request runs, so it can be examined after the request has ended.
class AddingTest : public ServersFixture {
protected:
    // Types the address, confirms, and returns the setters of the request sent.
    Log confirm(const std::string& address) {
        typeAddress(address);
        return confirmAgain();
    }
    // Submits the form as it stands, without typing the address again, so answers and credentials
    // set beforehand are kept. The log is read before the scheduler runs because the controller
    // lets go of the request when it ends.
    Log confirmAgain() {
        controller().addServer();
        auto sent = setterLogOfRunning();
        scheduler.runUntilIdle();
        return sent;
    }
    void slow(const std::string& address, const std::string& kind) {
        script(address, kind, {{"latency", 9.0}});
    }
};

TEST_F(AddingTest, AFirstAddRequiresSSLAndSendsNoCredentials) {
    script("dir.test", "add", nlohmann::json::object());
    // The full log is compared, so this fixes the order of the setters as well as their values.
    // Other tests depend on it when they pick entries by position, such as 3 for the certificate
    // setter.
    EXPECT_EQ(confirm("dir.test"),
              (Log{"setServerName: dir.test", "setUseSSL: true", "setAutoSSL: false",
                   "setAddCertificates: false", "setForceBind: false", "setAuth: <authorization>"}));
}

TEST_F(AddingTest, AnEmptyAddressNeverCountsAsWarnedAboutSSL) {
    // An empty address could equal a warned address that was never filled in. That match must not
    // count as consent, so SSL is still required.
    controller().serverDomain = "";
    controller().newServerIsQuorrelAndRequiresAuth = true;
    controller().addServer();
    const auto sent = setterLogOfRunning();
    // Stops the test before the log is indexed if fewer than three setters were recorded.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[1], "setUseSSL: true");
    EXPECT_EQ(sent[2], "setAutoSSL: false");
    scheduler.runUntilIdle();
}

TEST_F(AddingTest, AServerInstallationAsksForAnErrorWithoutCredentials) {
    binding([](DirectoryBindingSection& s) { s.serverInstallation = true; });
    script("dir.test", "add", nlohmann::json::object());
    const auto sent = confirm("dir.test");
    // This setter comes directly after the four for name, SSL and certificates, which puts it at
    // position 4.
    EXPECT_EQ(sent[4], "setErrorOnOptionalAuthWithNoCredentials: true");
}

TEST_F(AddingTest, NoSSLAsksAndContinueRepeatsWithOptionalSSL) {
    // The first attempt fails with 9006, the answer for a server without SSL, and the second
    // succeeds.
    script("dir.test", "add", {{"code", {9006, 0}}});
    typeAddress("dir.test");
    confirmAgain();
    EXPECT_TRUE(controller().warnAboutNoSSL.peek());
    EXPECT_EQ(controller().serverDomain, "dir.test") << "the form stays";
    // "Continue" records the address and adds again.
    controller().warnAboutNoSSL = false;
    controller().domainWarnedAboutNoSSL = "dir.test";
    // With consent for this address, the demand for SSL is gone from the log and automatic SSL is
    // on, so the server may be used either way.
    EXPECT_EQ(confirmAgain(), (Log{"setServerName: dir.test", "setAutoSSL: true", "setAddCertificates: false",
                                   "setForceBind: false", "setAuth: <authorization>"}));
    EXPECT_EQ(section().servers.size(), 1u);
}

TEST_F(AddingTest, TheAuthenticatedRetrySendsCredentialsAndStillRequiresSSL) {
    binding([](DirectoryBindingSection& s) { s.suggestedComputerID = "ana-mac"; });
    script("dir.test", "add", {{"code", {9005, 0}}});
    int reopened = 0;
    // Counts how often the controller asks for the form to be shown again. In the application's
    // sheet this is what leads to the refilled form.
    controller().requestMoreInfoClosure = [&] { ++reopened; };
    confirm("dir.test");
    EXPECT_EQ(reopened, 1);
    EXPECT_TRUE(controller().newServerIsQuorrelAndRequiresAuth.peek());
    EXPECT_TRUE(controller().authBindingAllowed);
    EXPECT_TRUE(controller().authBindingRequired);
    EXPECT_EQ(controller().clientComputerID, "ana-mac");
    EXPECT_EQ(controller().addServerMessage.peek(),
              "This server requires authenticated binding. Please enter a name and password for the server.");
    controller().userName = "cn=admin";
    controller().password = Secret("directory-pw");
    // Asking for credentials is not consent to go without SSL, so the two SSL setters are the same
    // as in a first add. The name, password and computer ID are new and come before the force-bind
    // setter.
    EXPECT_EQ(confirmAgain(),
              (Log{"setServerName: dir.test", "setUseSSL: true", "setAutoSSL: false",
                   "setAddCertificates: false", "setUserName: cn=admin", "setPassword: <set>",
                   "setClientComputerID: ana-mac", "setForceBind: false", "setAuth: <authorization>"}));
}

TEST_F(AddingTest, AnExistingRecordAsksToOverwriteAndTheRetryForcesTheBind) {
    script("dir.test", "add", {{"code", {4102, 0}}});
    confirm("dir.test");
    EXPECT_TRUE(controller().addServerNeedsOverwritten.peek());
    const auto sent = confirmAgain();
    // The authorization is the last setter and the force-bind setter stands just before it, hence
    // size minus two. Counting from the end works whether or not credentials were sent.
    EXPECT_EQ(sent[sent.size() - 2], "setForceBind: true");
    EXPECT_TRUE(controller().forceBind);
    EXPECT_FALSE(controller().addServerNeedsOverwritten.peek()) << "the finished add reset the form";
}

TEST_F(AddingTest, ABindSendsTheDomainAndCredentials) {
    script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
    binding([](DirectoryBindingSection& s) { s.suggestedComputerID = "ana-mac"; });
    typeAddress("corp");
    controller().userName = "administrator";
    controller().password = Secret("domain-pw");
    // The request carries the full domain name from the fetch, CORP.TEST, and not the typed
    // "corp". A bind log also has no SSL, certificate or force-bind setters.
    EXPECT_EQ(confirmAgain(),
              (Log{"setDomainName: CORP.TEST", "setUserName: administrator", "setPassword: <set>",
                   "setClientComputerID: ana-mac", "setAuth: <authorization>"}));
    ASSERT_EQ(section().servers.size(), 1u);
    EXPECT_EQ(section().servers.front().type, 2);
}

// One row of the failure table. A row fills in a message, an alert or neither, but not both, and
// the form is reopened exactly in the rows that have a message.
struct FailureCase {
    std::int64_t code;
    bool bind;
    std::string message; // the form's footnote, or ""
    std::string alert;   // errorMessage, or ""
    bool reopened;
    bool warned;
};

TEST_F(AddingTest, EachFailureCodeEndsAsTheTableSays) {
    const std::string exists =
        "There is already a computer in the directory with this name. You may choose to "
        "overwrite it, but this may disable another computer if it is in use.";
    const std::string authFailed = "Authentication failed. Please check the name and password and try again.";
    const std::string needsAuth =
        "This server requires authenticated binding. Please enter a name and password for the server.";
    // The same code can mean different things for the two kinds: 4102 asks to overwrite on an add
    // but reports a computer already in use on a bind. The last rows guard against narrowing and
    // lost signs: 4294967296 + 5000 would become 5000 in 32 bits, yet it must be treated as
    // unknown, as must -5000.
    const std::vector<FailureCase> cases = {
        {9003, false, "", "", false, false},
        {9003, true, "", "", false, false},
        {5000, false, authFailed, "", true, false},
        {5302, true, authFailed, "", true, false},
        {4102, false, exists, "", true, false},
        {4102, true, "", "This computer is already using CORP.TEST or a matching replica.", false, false},
        {9004, false, needsAuth, "", true, false},
        {9005, true, "", "Scripted failure.", false, false},
        {9006, false, "", "", false, true},
        {4001, false, "",
         "Your account on the server does not have privileges to overwrite the computer record “ana-mac”. "
         "Please "
         "inform the server administrator.",
         false, false},
        {4202, true, "",
         "Your account on the server does not have privileges to overwrite the computer record “ana-mac”. "
         "Please "
         "inform the server administrator.",
         false, false},
        {77, false, "", "Scripted failure.", false, false},
        {4294967296LL + 5000, false, "", "Scripted failure.", false, false},
        {-5000, false, "", "Scripted failure.", false, false},
    };
    for (const auto& c : cases) {
        // Starts every row with a new controller and an empty log, so a message, flag or log line
        // from the row before cannot satisfy this one.
        ServersController::resetSharedForTesting();
        logs.clear();
        const std::string address = c.bind ? "corp" : "dir.test";
        script("corp", "serverInfo", {{"results", {true, "CORP.TEST", certificate("")}}});
        // A bind is scripted under the full name that the fetch returns, while the fetch itself is
        // scripted under the typed "corp".
        script(c.bind ? "CORP.TEST" : "dir.test", c.bind ? "bind" : "add",
               {{"code", c.code}, {"description", "Scripted failure."}});
        int reopened = 0;
        controller().requestMoreInfoClosure = [&] { ++reopened; };
        typeAddress(address);
        controller().userName = "admin";
        controller().password = Secret("pw");
        // Set after the address is typed, so it is the computer ID in the form at the time of the
        // request. The two privilege messages quote it.
        controller().clientComputerID = "ana-mac";
        confirmAgain();
        const auto label = std::to_string(c.code) + (c.bind ? " bind" : " add");
        EXPECT_EQ(controller().addServerMessage.peek().value_or(""), c.message) << label;
        EXPECT_EQ(controller().errorMessage.peek(), c.alert) << label;
        EXPECT_EQ(controller().addServerError.peek().has_value(), !c.alert.empty()) << label;
        EXPECT_EQ(reopened, c.reopened ? 1 : 0) << label;
        EXPECT_EQ(controller().warnAboutNoSSL.peek(), c.warned) << label;
        // -1.0 is the value for no request in progress, and it has to return for every outcome,
        // including the silent ones.
        EXPECT_EQ(controller().progressPercent.peek(), -1.0) << label;
        EXPECT_EQ(controller().action.peek(), nullptr) << label;
        const bool logged = logs.contains(LogLevel::error, "Could not add server: Scripted failure. (" +
                                                               std::to_string(c.code) + ".");
        // The log line and the alert go together: questions, form messages and code 9003 leave no
        // error in the log.
        EXPECT_EQ(logged, !c.alert.empty()) << label;
        // Only the alert path resets the form.
        EXPECT_EQ(controller().serverDomain.empty(), !c.alert.empty()) << label;
        EXPECT_TRUE(section().servers.empty()) << label;
    }
}

TEST_F(AddingTest, ProgressIsMirroredWhileTheRequestRunsAndLateProgressChangesNothing) {
    script("dir.test", "add",
           {{"progress", {{0.25, "Contacting"}, {0.25, "Contacting"}, {0.75, "Writing"}}}});
    typeAddress("dir.test");
    std::vector<double> percents;
    std::vector<std::string> statuses;
    // These handles keep the subscriptions alive until the test ends and are declared after the
    // vectors, so they are destroyed before the vectors they write to.
    auto percentSeen = controller().progressPercent.subscribe(
        [&] { percents.push_back(controller().progressPercent.peek()); });
    auto statusSeen = controller().progressStatus.subscribe(
        [&] { statuses.push_back(controller().progressStatus.peek()); });
    controller().addServer();
    // Keeps the finished request reachable, because the controller's own pointer is cleared at the
    // end and the late report below needs it.
    const auto request = controller().action.peek();
    ASSERT_NE(request, nullptr);
    scheduler.runUntilIdle();
    // Each change is read from the request when its turn on the main queue comes.
    EXPECT_EQ(percents, (std::vector<double>{0.75, -1.0}));
    EXPECT_EQ(statuses, (std::vector<std::string>{"Writing", ""}));

    // A report from a request that is no longer the current one must not bring the progress
    // display back.
    request->reportProgress(0.9, "Late");
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().progressPercent.peek(), -1.0) << "the request ended";
    EXPECT_EQ(controller().progressStatus.peek(), "");
}

TEST_F(AddingTest, AFailureWithoutAnErrorOrWithCodeZeroOnlyEndsTheRequest) {
    // Two forms of failure without a reason: no error attached to the request, and an error whose
    // code is 0. Both should end the request quietly and leave the form as it was.
    for (const auto& error :
         {std::optional<BindingError>{}, std::optional<BindingError>{BindingError{0, ""}}}) {
        controller().serverDomain = "dir.test";
        auto request = BindingRequest::make(BindingRequest::Kind::add);
        if (error)
            request->fail(*error);
        controller().action = request;
        controller().progressPercent = 0.5;
        // Called directly, with the request and a progress of 0.5 placed on the controller by
        // hand, so that the clearing of both can be seen without running a real add.
        controller().addFailed(request);
        EXPECT_EQ(controller().action.peek(), nullptr);
        EXPECT_EQ(controller().progressPercent.peek(), -1.0);
        EXPECT_EQ(controller().serverDomain, "dir.test") << "the form stays";
        EXPECT_FALSE(controller().addServerError.peek().has_value());
        scheduler.runUntilIdle();
    }
}

TEST_F(AddingTest, TheRootUserAddsWithoutAnAuthorization) {
    // With user ID 0, root, the add goes ahead without an authorization. The next test removes the
    // authorization for an ordinary user and is refused.
    binding([](DirectoryBindingSection& s) { s.effectiveUserID = 0; });
    Authentication::authorization = nullptr;
    script("dir.test", "add", nlohmann::json::object());
    const auto sent = confirm("dir.test");
    EXPECT_EQ(sent.back(), "setAuth: <none>");
    EXPECT_EQ(section().servers.size(), 1u);
}

TEST_F(AddingTest, WithoutAnAuthorizationTheServiceRefusesTheAdd) {
    Authentication::authorization = nullptr;
    script("dir.test", "add", nlohmann::json::object());
    // The refusal comes from the service and not from the form: the request is sent and ends with
    // notAuthorized, although the scripted reply would have let it succeed.
    confirm("dir.test");
    EXPECT_TRUE(section().servers.empty());
    ASSERT_TRUE(controller().addServerError.peek().has_value());
    EXPECT_EQ(controller().addServerError.peek()->code, binding_code::notAuthorized);
}

TEST_F(AddingTest, ASuccessfulAddReachesTheListThroughTheSearchPolicy) {
    // Updating must be running before the add. The test asks for no refresh afterwards, so the new
    // entry can reach the list only through the change that the add itself sets off.
    controller().startUpdating();
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller().servers.peek().empty());
    script("dir.test", "add", nlohmann::json::object());
    // Gives the form something secret to lose, so the check at the end shows that it was wiped and
    // not merely empty all along.
    controller().password = Secret("never-written");
    confirm("dir.test");
    ASSERT_EQ(controller().servers.peek().size(), 1u);
    EXPECT_EQ(controller().servers.peek().front()->name.peek(), "dir.test");
    EXPECT_EQ(controller().serverDescription.peek(), "dir.test");
    EXPECT_TRUE(controller().password.empty()) << "the finished add wiped the form";
}

TEST_F(AddingTest, PasswordsGoOnlyToThePasswordSetter) {
    // One code for each of three attempts: a request for credentials, a rejected password and a
    // success. The password therefore passes through both a failing and a finishing add.
    script("dir.test", "add", {{"code", {9005, 5000, 0}}});
    confirm("dir.test");
    controller().userName = "cn=admin";
    controller().password = Secret("s3cret-directory-pw");
    const auto sent = confirmAgain(); // fails with 5000
    controller().password = Secret("s3cret-directory-pw");
    confirmAgain();
    // Writes the machine file now, so that the search below covers what ends up on disk after the
    // last add.
    machine->save();
    // These are the setters of the attempt that did send a password; its line must show a
    // placeholder and not the text.
    for (const auto& line : sent)
        EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
    EXPECT_EQ(logs.joined().find("s3cret"), std::string::npos);
    EXPECT_EQ(readFile(machine->file()).find("s3cret"), std::string::npos);
    EXPECT_EQ(controller().errorMessage.peek().find("s3cret"), std::string::npos);
    EXPECT_TRUE(controller().password.empty());
}

// Certificates: answers count only for the address they were given for.
class TrustTest : public AddingTest {
protected:
    // Both addresses present the same certificate and would accept an add, so differences between
    // them come from the recorded answer and not from the server.
    void SetUp() override {
        AddingTest::SetUp();
        for (const auto* address : {"one.test", "two.test"}) {
            script(address, "serverInfo", {{"results", {false, "", certificate("MIIBAAAA")}}});
            script(address, "add", nlohmann::json::object());
        }
    }
    // What the certificate question's buttons do.
    void answer(bool trust) {
        controller().askForCertificateTrust = false;
        controller().trustCACert = trust;
        // Ties the answer to the address now in the form, so answer() has to be called before
        // another address is typed.
        controller().addressOfServerAskedAboutCATrust = controller().serverDomain;
    }
};

TEST_F(TrustTest, AnUntrustedCertificateAsksOnceForItsAddress) {
    typeAddress("one.test");
    controller().addServer();
    EXPECT_TRUE(controller().askForCertificateTrust.peek());
    // No request may exist while the question is open; the add starts when addServer is called
    // again after the answer.
    EXPECT_EQ(controller().action.peek(), nullptr);
    answer(true);
    EXPECT_EQ(confirmAgain()[3], "setAddCertificates: true");
}

TEST_F(TrustTest, TrustGivenForOneAddressDoesNotCountForAnother) {
    typeAddress("one.test");
    controller().addServer();
    answer(true);
    confirmAgain();
    typeAddress("two.test");
    // The certificate is the same one accepted a moment ago, but the trust was recorded for
    // one.test, so the question returns.
    controller().addServer();
    EXPECT_TRUE(controller().askForCertificateTrust.peek()) << "another address asks again";
}

TEST_F(TrustTest, AnAddressWithoutACertificateNeverSendsAnEarlierTrust) {
    typeAddress("one.test");
    controller().addServer();
    answer(true);
    confirmAgain();
    // This address has no certificate reply, so no question interrupts confirm() and a request
    // goes out at once. The earlier yes is still stored, and the log shows that it is not sent.
    script("plain.test", "add", nlohmann::json::object());
    const auto sent = confirm("plain.test");
    EXPECT_EQ(sent[3], "setAddCertificates: false");
}

TEST_F(TrustTest, ADeclinedCertificateIsNeverTrustedLater) {
    // The failure with 9006 leaves the form in place, so the add at one.test ends without the
    // reset that follows a success.
    script("one.test", "add", {{"code", {9006, 0}}});
    typeAddress("one.test");
    controller().addServer();
    answer(false);
    EXPECT_EQ(confirmAgain()[3], "setAddCertificates: false");
    // Trusting it later, for another address, still sends it untrusted.
    typeAddress("two.test");
    // A refusal reaches further than a consent: two.test presents the certificate declined at
    // one.test, so it is not asked about again and the request goes out with trust off.
    controller().addServer();
    EXPECT_FALSE(controller().askForCertificateTrust.peek());
    EXPECT_EQ(setterLogOfRunning()[3], "setAddCertificates: false");
    scheduler.runUntilIdle();
}

} // namespace
