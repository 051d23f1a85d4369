/*
 * Checks how authentication asks for credentials and what it leaves in the static unlock cache.
 * Authentication::perform() takes one of two paths: without a user record it lets any
 * administrator answer the prompt, and with one it accepts just that user's password through a
 * sheet and its delegate. Success stores name, password, user ID and the authorization or context,
 * which later calls reuse or overwrite; cancelling leaves earlier values alone. Because the cache
 * belongs to the process, tests that touch it reset it around their work. Some feed
 * updateUnlockInfo() directly to see which old values survive a partial delivery.
 */
#include <gtest/gtest.h>

#include <optional>

#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "shared/Authentication.h"
#include "support/FakePrompt.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Reports the fixed number 7, so a test can tell whether the prompt was handed this window or
// none.
class TestWindow final : public PlatformWindow {
public:
    int windowNumber() const override { return 7; }
};

const Authentication::Options biometrics{Authentication::Options::allowBiometrics};

class AuthenticationTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        // ana and ben are administrators and cleo is not, with the IDs 501 to 503. Their passwords
        // are the name followed by -pw, which the tests below write out.
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana Moreau", 501)
                      .admin("ben", "Ben Okafor", 502)
                      .user("cleo", "Cleo", 503)
                      .loggedIn("ana")
                      .build();
        AccountAdministration::setMachine(machine);
        AuthenticationConfiguration::shared().registerRights({"system.preferences.accounts",
                                                              "system.services.directory.configure",
                                                              "system.tyfde.requestpassword"});
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }

    // Runs one authentication to its end; none when the completion never came.
    std::optional<AuthResult> authenticate(const UserRecordRef& onlyAllow = nullptr, bool withWindow = true,
                                           Authentication::Options options = biometrics) {
        // The callback writes to this local by reference, so it must have run before the function
        // returns; runUntilIdle() is what sees to that for queued work.
        std::optional<AuthResult> result;
        Authentication::perform(options, onlyAllow, withWindow ? &window : nullptr, [&](AuthResult r) {
            completedOnMain = Scheduler::onMainThread();
            // Read inside the callback, this shows whether the cache was filled before the
            // completion ran; reading it afterwards could not tell.
            nameSeenByCompletion = Authentication::unlockUserName;
            result = r;
        });
        scheduler.runUntilIdle();
        return result;
    }
    UserRecordRef record(const std::string& name) {
        return UserRecord::make(machine, *machine->userByName(name));
    }

    // Members are destroyed in reverse order, so the folder outlives the machine whose root lies
    // in it.
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    TestScheduler scheduler;
    CapturingLogSink log;
    ScriptedPrompt prompt;
    TestWindow window;
    // Starts as true, so a completion that did not run cannot pass for one that ran off the main
    // thread.
    bool completedOnMain = true;
    std::optional<std::string> nameSeenByCompletion;
};

} // namespace

TEST_F(AuthenticationTest, SuccessFillsTheCacheBeforeTheCompletionRunsOffMain) {
    prompt.answerWith("ben", MachineBuilder::passwordFor("ben"));
    EXPECT_EQ(authenticate(), AuthResult::succeeded);
    EXPECT_FALSE(completedOnMain);
    EXPECT_EQ(nameSeenByCompletion, "ben");
    EXPECT_EQ(Authentication::unlockPassword->reveal(), "ben-pw");
    EXPECT_EQ(Authentication::unlockUID, 502u);
    ASSERT_TRUE(Authentication::authorization);
    EXPECT_TRUE(Authentication::authorization->grants("system.preferences.accounts"));
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].windowNumber, 7);
    EXPECT_TRUE(
        log.contains(LogLevel::info,
                     "Perform authentication with options: [Any Admin, Allow Biometrics, Opaque Password]"));
}

TEST_F(AuthenticationTest, ASecondSuccessOverwritesTheFirst) {
    prompt.answerWith("ana", "ana-pw");
    prompt.answerWith("ben", "ben-pw");
    authenticate();
    // Holding the first authorization keeps its address from being reused, so the comparison below
    // really tells two objects apart.
    auto first = Authentication::authorization;
    EXPECT_EQ(authenticate(), AuthResult::succeeded);
    EXPECT_EQ(Authentication::unlockUserName, "ben");
    EXPECT_EQ(Authentication::unlockPassword->reveal(), "ben-pw");
    EXPECT_EQ(Authentication::unlockUID, 502u);
    EXPECT_NE(Authentication::authorization, first);
}

TEST_F(AuthenticationTest, CancelIsSilentAndKeepsTheCache) {
    prompt.answerWith("ana", "ana-pw");
    authenticate();
    log.clear();
    prompt.cancel();
    EXPECT_EQ(authenticate(), AuthResult::canceled);
    EXPECT_EQ(Authentication::unlockUserName, "ana");
    for (const auto& record : log.records())
        EXPECT_NE(record.level, LogLevel::error) << record.message;
}

TEST_F(AuthenticationTest, RefusedCredentialsFailWithALogLine) {
    struct Case {
        const char* name;
        const char* password;
    };
    // Three ways to be refused: a wrong password, the right password of a user who is no
    // administrator, and an unknown name. The cache stays empty throughout, and clearing the log
    // makes each round produce its own error line.
    for (const auto& c : {Case{"ana", "wrong"}, Case{"cleo", "cleo-pw"}, Case{"nobody", "x"}}) {
        log.clear();
        prompt.answerWith(c.name, c.password);
        EXPECT_EQ(authenticate(), AuthResult::failed) << c.name;
        EXPECT_TRUE(log.contains(LogLevel::error, "Could not authenticate: ")) << c.name;
        EXPECT_FALSE(Authentication::unlockUserName);
    }
}

TEST_F(AuthenticationTest, WithoutAWindowThePromptStandsAlone) {
    prompt.answerWith("ana", "ana-pw");
    EXPECT_EQ(authenticate(nullptr, false), AuthResult::succeeded);
    // Unlike the path for a particular user, this one still asks without a window, and the request
    // carries no number.
    EXPECT_FALSE(prompt.requests[0].windowNumber);
    EXPECT_TRUE(log.contains(LogLevel::debug, "Authentication called without a valid window."));
}

TEST_F(AuthenticationTest, NoPasswordEverReachesTheLog) {
    prompt.answerWith("ana", "wrong-secret-1");
    authenticate();
    prompt.answerWith("ana", "ana-pw");
    authenticate();
    prompt.answerWith("ana", "ana-pw");
    authenticate(record("ana"));
    const auto all = log.joined();
    EXPECT_EQ(all.find("wrong-secret-1"), std::string::npos);
    EXPECT_EQ(all.find("ana-pw"), std::string::npos);
}

TEST(UpdateUnlockInfo, KeepsWhatIsNotDeliveredAndNeverMixesTwoAdministrators) {
    // These tests have no fixture, so they clear the process-wide cache themselves, before and
    // after.
    Authentication::resetUnlockInfo();
    auto grant = [](std::map<std::string, std::vector<Secret>> items) {
        Authentication::updateUnlockInfo(
            std::make_shared<Authorization>(std::vector<std::string>{}, std::move(items)));
    };
    grant({{"username", {Secret("ana")}}, {"password", {Secret("ana-pw")}}, {"uid", {Secret("501")}}});
    // An empty name, or two names, deliver nothing: the old values stay.
    grant({{"username", {Secret("")}}});
    grant({{"username", {Secret("x"), Secret("y")}}});
    EXPECT_EQ(Authentication::unlockUserName, "ana");
    EXPECT_EQ(Authentication::unlockPassword->reveal(), "ana-pw");
    // Another administrator without a password item: ana's password and ID go.
    grant({{"username", {Secret("ben")}}});
    EXPECT_EQ(Authentication::unlockUserName, "ben");
    EXPECT_FALSE(Authentication::unlockPassword);
    EXPECT_FALSE(Authentication::unlockUID);
    // An authorization without its reference is stored but read for nothing.
    Authentication::updateUnlockInfo(std::make_shared<Authorization>(
        std::vector<std::string>{},
        std::map<std::string, std::vector<Secret>>{{"username", {Secret("cleo")}}}, false));
    EXPECT_EQ(Authentication::unlockUserName, "ben");
    Authentication::resetUnlockInfo();
}

TEST(UpdateUnlockInfo, ANewPasswordWithoutANameLeavesNothingOfTheEarlierAdministrator) {
    Authentication::resetUnlockInfo();
    auto grant = [](std::map<std::string, std::vector<Secret>> items) {
        Authentication::updateUnlockInfo(
            std::make_shared<Authorization>(std::vector<std::string>{}, std::move(items)));
    };
    grant({{"username", {Secret("ana")}}, {"password", {Secret("ana-pw")}}, {"uid", {Secret("501")}}});
    // The same password again: the same hands, nothing goes.
    grant({{"password", {Secret("ana-pw")}}});
    EXPECT_EQ(Authentication::unlockUserName, "ana");
    EXPECT_EQ(Authentication::unlockUID, 501u);

    // A different password without a name may belong to somebody else, so the cached name and ID
    // go and only ben-pw is left.
    grant({{"password", {Secret("ben-pw")}}});
    EXPECT_EQ(Authentication::unlockPassword->reveal(), "ben-pw");
    EXPECT_FALSE(Authentication::unlockUserName) << "ana's name beside another password";
    EXPECT_FALSE(Authentication::unlockUID);

    grant({{"username", {Secret("ana")}}, {"password", {Secret("ana-pw")}}, {"uid", {Secret("501")}}});
    // The ID 502 arrives with the new password and must stay: clearing the old values may not
    // touch what the same authorization delivers. The name ana goes, as none came with it.
    grant({{"password", {Secret("ben-pw")}}, {"uid", {Secret("502")}}});
    EXPECT_FALSE(Authentication::unlockUserName);
    EXPECT_EQ(Authentication::unlockUID, 502u);
    Authentication::resetUnlockInfo();
}

TEST(UpdateUnlockInfo, OnlyDecimalUserIDsInRangeAreTaken) {
    // Digits alone are taken, up to 9223372036854775807, the largest signed 64-bit value. One more
    // is refused, and so is 18446744073709551615, although it fits the unsigned 64-bit type. -0 is
    // refused too, so the sign itself counts, not the value.
    const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
        {"0", 0u},
        {"502", 502u},
        {"9223372036854775807", 9223372036854775807u},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+502", std::nullopt},
        {" 502", std::nullopt},
        {"502 ", std::nullopt},
        {"5x", std::nullopt},
        {"0x1f", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"18446744073709551615", std::nullopt},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, taken] : cases) {
        SCOPED_TRACE(text);
        Authentication::resetUnlockInfo();
        // A seeded 501 makes a refusal visible: for 5x the expected value is none, so value_or()
        // falls back to 501, which must still be cached. No accepted case uses 501 itself.
        Authentication::unlockUID = 501;
        Authentication::updateUnlockInfo(std::make_shared<Authorization>(
            std::vector<std::string>{}, std::map<std::string, std::vector<Secret>>{{"uid", {Secret(text)}}}));
        EXPECT_EQ(Authentication::unlockUID, taken.value_or(501u));
    }
    Authentication::resetUnlockInfo();
}

// The particular-user path: the password sheet and its delegate.
TEST_F(AuthenticationTest, ParticularUserWithoutAWindowNeverCompletes) {
    // No result means the completion was not called at all, which differs from a failure: a caller
    // waiting for it would wait for good. No prompt is opened either.
    EXPECT_EQ(authenticate(record("cleo"), false), std::nullopt);
    EXPECT_TRUE(log.contains(LogLevel::debug, "Authentication called without a valid window."));
    EXPECT_TRUE(prompt.requests.empty());
}

TEST_F(AuthenticationTest, ParticularUserSheetAcceptsOnlyThatUsersVerifiedPassword) {
    // The wrong password does not end the call. The sheet asks again with retry set, and the
    // second answer gives the one result.
    prompt.answerWith("cleo", "not-it");
    prompt.answerWith("cleo", "cleo-pw");
    EXPECT_EQ(authenticate(record("cleo")), AuthResult::succeeded);
    ASSERT_EQ(prompt.requests.size(), 2u);
    EXPECT_EQ(prompt.requests[0].title, "Rostrel is trying to modify your account settings.");
    EXPECT_EQ(prompt.requests[0].subtitle, "Enter your password to allow this.");
    EXPECT_EQ(prompt.requests[0].confirmTitle, "Modify Settings");
    EXPECT_EQ(prompt.requests[0].userName, "cleo");
    EXPECT_FALSE(prompt.requests[0].userNameEditable);
    EXPECT_TRUE(prompt.requests[1].retry);
    EXPECT_EQ(Authentication::unlockUserName, "cleo");
    EXPECT_EQ(Authentication::unlockUID, 503u);
    EXPECT_EQ(Authentication::unlockPassword->reveal(), "cleo-pw");
    ASSERT_TRUE(Authentication::unlockContext);
    EXPECT_TRUE(Authentication::unlockContext->isCredentialSet(passwordCredentialType));
}

TEST_F(AuthenticationTest, DelegateRefusesAnotherUsersIDAndKeepsNoContext) {
    auto delegate = AuthDelegate::shared();
    // The delegate is called without a sheet, so the test has to supply the controller and the
    // requested user itself.
    delegate->controller = std::make_shared<PasswordSheetController>();
    delegate->controller->credentialContext()->setCredential(passwordCredentialType, Secret("ana-pw"));
    delegate->requestedUID = 503;
    std::optional<int> answer;
    // ana's password is the right one for 501, yet 501 is not the requested 503, so the answer is
    // a refusal and the cache stays empty.
    delegate->unverifiedDataEntered(501, [&](int action) { answer = action; });
    EXPECT_EQ(answer, passwordSheetRefuse);
    EXPECT_FALSE(Authentication::unlockContext);
    EXPECT_FALSE(Authentication::unlockUserName);

    // No user on the machine has the ID 999, which takes the path that also logs an error.
    delegate->unverifiedDataEntered(999, [&](int action) { answer = action; });
    EXPECT_EQ(answer, passwordSheetRefuse);
    EXPECT_TRUE(
        log.contains(LogLevel::error, "Could not find user (uid: 999. Did authentication finish too early"));
}

TEST_F(AuthenticationTest, ARefusedPasswordLeavesTheCachedContextAsItWas) {
    prompt.answerWith("ana", "ana-pw");
    ASSERT_EQ(authenticate(record("ana")), AuthResult::succeeded);
    const auto anasContext = Authentication::unlockContext;
    ASSERT_TRUE(anasContext);

    // cleo's sheet: a wrong password, then an empty one, then Cancel.
    prompt.answerWith("cleo", "not-it");
    prompt.answerWith("cleo", "");
    prompt.cancel();
    EXPECT_EQ(authenticate(record("cleo")), AuthResult::canceled);
    // One request for ana and three for cleo: the wrong and the empty password each bring the
    // sheet back, and the cancellation ends it.
    EXPECT_EQ(prompt.requests.size(), 4u);
    EXPECT_EQ(Authentication::unlockContext, anasContext) << "the context of a password never verified";
    EXPECT_EQ(Authentication::unlockUserName, "ana");
    EXPECT_EQ(Authentication::unlockUID, 501u);
    EXPECT_EQ(Authentication::unlockPassword->reveal(), "ana-pw");
}

TEST_F(AuthenticationTest, CachedCredentialsSkipThePromptOnlyForTheirOwnUser) {
    prompt.answerWith("ana", "ana-pw");
    ASSERT_EQ(authenticate(record("ana")), AuthResult::succeeded);
    ASSERT_EQ(prompt.requests.size(), 1u);

    // No answer is queued for this call, so it succeeds from the cache, and the request count
    // stays at 1.
    EXPECT_EQ(authenticate(record("ana")), AuthResult::succeeded);
    EXPECT_EQ(prompt.requests.size(), 1u) << "the cached credentials are ana's";

    prompt.cancel();
    EXPECT_EQ(authenticate(record("cleo")), AuthResult::canceled);
    EXPECT_EQ(prompt.requests.size(), 2u) << "cleo must be asked";
    EXPECT_EQ(Authentication::unlockUserName, "ana");
}

TEST_F(AuthenticationTest, ResetInvalidatesTheContextAndEmptiesEverything) {
    prompt.answerWith("ana", "ana-pw");
    authenticate(record("ana"));
    // This extra reference keeps the context alive after the cache lets go of it, so its
    // invalidation can still be checked.
    auto context = Authentication::unlockContext;
    ASSERT_TRUE(context);
    Authentication::resetUnlockInfo();
    EXPECT_TRUE(context->invalidated());
    EXPECT_FALSE(Authentication::unlockContext || Authentication::unlockUserName ||
                 Authentication::unlockPassword || Authentication::unlockUID ||
                 Authentication::authorization);
    Authentication::resetUnlockInfo();
}

TEST(CredentialContextFunctions, ReportTheirErrorsOnlyWhenAsked) {
    auto context = CredentialContext::make();
    context->setCredential(passwordCredentialType, Secret("pw"));
    PlatformError error;
    EXPECT_EQ(contextFromExternalizedContext(context->externalized(), &error), context);
    EXPECT_FALSE(contextFromExternalizedContext(std::string("unknown"), &error));
    EXPECT_EQ(error.code, -1000);
    // A null error pointer is allowed: the failure then shows in the empty result alone.
    EXPECT_FALSE(contextFromExternalizedContext(std::nullopt, nullptr));
    EXPECT_EQ(credentialOfType(context, passwordCredentialType, &error)->reveal(), "pw");
    EXPECT_FALSE(credentialOfType(nullptr, passwordCredentialType, &error));
    EXPECT_EQ(error.code, -1006);
    EXPECT_EQ(error.localizedDescription, "Invalid 'context' argument.");
}
