// Authenticate, then act: the follow-up of a view's privileged action runs on
// the main queue, only after the authentication it asked for, and only while
// the view that asked still lives.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "shared/Authentication.h"
#include "support/FakePrompt.h"
#include "support/TestSupport.h"
#include "ui/Window.h"
#include "views/AuthenticatedAction.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Drives authenticateThen against a small machine with one logged-in administrator, a scripted
// prompt and a test scheduler. A test calls start, runs the scheduler until the prompt is asked,
// answers it, and then reads what the two callbacks recorded in the fixture. Nothing runs by
// itself: both the request and the follow-up wait for runUntilIdle, so a check made before it sees
// the state before the step. The test's own window and owner pointers stand for the view, and
// resetting one of them is how a test takes the window away or ends the view's life.
class AuthenticatedActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana Moreau", 501)
                      .user("cleo", "Cleo", 503)
                      .loggedIn("ana")
                      .build();
        AccountAdministration::setMachine(machine);
        resetProcessStateForTesting();
        AuthenticationConfiguration::shared().registerRights({"system.preferences.accounts"});
    }
    // The process state is reset while the machine is still set, and only then is the machine
    // withdrawn.
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }

    // Starts the action; what follows is recorded in `ran` and `failures`.
    void start(AuthenticationRequest request = {}) {
        // The callbacks write to the fixture, not to the owner, so a follow-up that wrongly ran
        // after the owner's end would still be counted.
        authenticateThen(
            ui::CurrentWindowAction(window), owner,
            [this] {
                ++ran;
                ranOnMain = Scheduler::onMainThread();
                // Read inside the action, so the value shows what was cached at that moment and
                // not merely by the end of the test.
                nameSeenByAction = Authentication::unlockUserName;
            },
            [this](AuthResult result) {
                failures.push_back({result, Scheduler::onMainThread()});
            },
            std::move(request));
    }
    // Answers the prompt left open, as a person would.
    void answerOpenPrompt(const std::string& name, const std::string& password) {
        // A failed assertion leaves only this helper, so the calling test goes on to its own
        // checks.
        ASSERT_TRUE(prompt.open) << "no prompt is waiting";
        PromptAnswer answer;
        answer.cancelled = false;
        answer.userName = name;
        answer.password = Secret(password);
        // The callback is taken out and the slot emptied before the call, so a prompt opened in
        // response can store its own callback without being overwritten here.
        auto open = std::move(prompt.open);
        prompt.open = nullptr;
        open(std::move(answer));
        scheduler.runUntilIdle();
    }
    UserRecordRef record(const std::string& name) {
        // The lookup is dereferenced unchecked: the name must be one the machine was built with.
        return UserRecord::make(machine, *machine->userByName(name));
    }

    struct Failure {
        AuthResult result;
        bool onMain;
    };

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    TestScheduler scheduler;
    CapturingLogSink log;
    ScriptedPrompt prompt;
    std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>(4, [] {});
    // Only the lifetime matters, never the number. This is the test's one strong reference, so
    // reset() ends the owner.
    std::shared_ptr<int> owner = std::make_shared<int>(0);
    int ran = 0;
    bool ranOnMain = false;
    std::optional<std::string> nameSeenByAction;
    std::vector<Failure> failures;
};

} // namespace

TEST_F(AuthenticatedActionTest, SuccessRunsTheActionOnceOnMainAfterTheCacheIsFilled) {
    start();
    scheduler.runUntilIdle();
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].windowNumber, 4) << "over the view's window";
    EXPECT_EQ(ran, 0) << "nothing before the answer";

    answerOpenPrompt("ana", MachineBuilder::passwordFor("ana"));
    EXPECT_EQ(ran, 1);
    EXPECT_TRUE(ranOnMain);
    EXPECT_EQ(nameSeenByAction, "ana");
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(
        log.contains(LogLevel::info,
                     "Perform authentication with options: [Any Admin, Allow Biometrics, Opaque Password]"));
}

TEST_F(AuthenticatedActionTest, CancelledOrRefusedRunsOnlyTheFailureOnMain) {
    struct Case {
        bool cancel;
        AuthResult expected;
    };
    // `ran` is not cleared between the cases, since it has to stay 0 through both; `failures` is,
    // since each case must add exactly one.
    for (const auto& c : {Case{true, AuthResult::canceled}, Case{false, AuthResult::failed}}) {
        SCOPED_TRACE(c.cancel ? "cancelled" : "refused");
        failures.clear();
        // The answer is scripted before the start, so the prompt is answered within the same
        // runUntilIdle.
        if (c.cancel)
            prompt.cancel();
        else
            prompt.answerWith("ana", "wrong");
        start();
        scheduler.runUntilIdle();
        EXPECT_EQ(ran, 0);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].result, c.expected);
        EXPECT_TRUE(failures[0].onMain);
    }
}

TEST_F(AuthenticatedActionTest, AnOwnerGoneBeforeTheAnswerDropsWhateverFollows) {
    struct Case {
        const char* what;
        const char* password;
    };
    // The successful case comes first: the name checked after the loop was cached in that pass and
    // has outlasted the refused second one.
    for (const auto& c : {Case{"succeeded", "ana-pw"}, Case{"failed", "wrong"}}) {
        SCOPED_TRACE(c.what);
        owner = std::make_shared<int>(0);
        start();
        scheduler.runUntilIdle();
        // The owner goes while the prompt is open, after the question and before the answer.
        owner.reset();
        answerOpenPrompt("ana", c.password);
        EXPECT_EQ(ran, 0);
        EXPECT_TRUE(failures.empty());
    }
    // The answer still counts for the cache: the authentication itself happened.
    EXPECT_EQ(Authentication::unlockUserName, "ana");
}

TEST_F(AuthenticatedActionTest, AnOwnerAlreadyGoneAsksNothing) {
    // Here the owner is gone before the start, so neither callback runs: the caller hears nothing,
    // not even a failure.
    owner.reset();
    start();
    scheduler.runUntilIdle();
    EXPECT_TRUE(prompt.requests.empty());
    EXPECT_FALSE(log.contains(LogLevel::info, "Perform authentication"));
    EXPECT_EQ(ran, 0);
    EXPECT_TRUE(failures.empty());
}

TEST_F(AuthenticatedActionTest, AParticularUserIsAskedForInTheirOwnSheet) {
    // Empty options replace the default ones, which the first test's log line shows to include any
    // administrator and biometrics.
    start({.options = {}, .onlyAllow = record("cleo")});
    scheduler.runUntilIdle();
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_EQ(prompt.requests[0].userName, "cleo");
    EXPECT_FALSE(prompt.requests[0].userNameEditable);
    EXPECT_FALSE(prompt.requests[0].offersBiometrics) << "the options reach the prompt: no biometrics";
    answerOpenPrompt("cleo", MachineBuilder::passwordFor("cleo"));
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(nameSeenByAction, "cleo");
}

TEST_F(AuthenticatedActionTest, WithoutAWindowAnyAdministratorIsAskedInAPromptOfItsOwn) {
    // A missing window does not count as a missing view: the owner still lives, so the action
    // runs.
    window.reset();
    prompt.answerWith("ana", "ana-pw");
    start();
    scheduler.runUntilIdle();
    ASSERT_EQ(prompt.requests.size(), 1u);
    EXPECT_FALSE(prompt.requests[0].windowNumber);
    EXPECT_EQ(ran, 1);
}
