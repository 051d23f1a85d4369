/*
 * Plays the part of the host that calls the accounts extension. The callbacks only post tasks, so
 * a test sees their effect after running the scheduler's queue. Two places hold credentials: the
 * unlock fields of Authentication and the authorization kept by AuthenticationConfiguration.
 * Unselecting wipes both, at once when idle or at the end of a pending operation, and selecting
 * again before that end calls the wipe off. The last tests check the service, extension and
 * content that the scenes hand out.
 */
#include <gtest/gtest.h>

#include "accounts/AccountsController.h"
#include "extension/AccountsExtension.h"
#include "foundation/Log.h"
#include "foundation/TestScheduler.h"
#include "login/LoginController.h"
#include "platform/AuthenticationConfiguration.h"
#include "shared/Authentication.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/View.h"

using namespace pane;
using Op = PendingTransactionModel::Operation;
using Type = PendingTransactionModel::AccountType;

namespace {
class HostCallbacks : public ::testing::Test {
protected:
    void SetUp() override { pane::testing::resetProcessStateForTesting(); }
    void TearDown() override { pane::testing::resetProcessStateForTesting(); }
    // Fills both stores, so that a test can tell a full wipe from a partial one.
    void cacheCredentials() {
        Authentication::unlockUserName = "ana";
        Authentication::unlockPassword = Secret("ana-pw");
        Authentication::unlockUID = 501;
        holdPlatformCredentials();
    }
    // Leaves out the user id, which the first wipe test checks by itself.
    bool credentialsCached() const {
        return Authentication::unlockUserName && Authentication::unlockPassword;
    }
    // What an authenticated operation left with the platform's authentication configuration.
    static void holdPlatformCredentials() {
        AuthenticationConfiguration::shared().hold(std::make_shared<Authorization>(
            std::vector<std::string>{"system.preferences.accounts"},
            std::map<std::string, std::vector<Secret>>{{"username", {Secret("ana")}}}));
    }
    static bool platformCredentialsHeld() {
        return AuthenticationConfiguration::shared().heldAuthorization() != nullptr;
    }
    // The tests begin and end operations on this model by hand, in place of a real addition or
    // deletion.
    PendingTransactionModel& pending() { return AccountsController::shared().pendingTransaction; }

    // Built before SetUp() and destroyed after TearDown(), so both resets run with a scheduler in
    // place.
    TestScheduler scheduler;
    CapturingLogSink log;
    AccountsExtension& extension = AccountsExtension::shared();
};
} // namespace

TEST_F(HostCallbacks, CallbacksOnlyStartMainQueueTasks) {
    extension.willSelect();
    extension.revealElementForKey("showinfo*user:ana");
    EXPECT_FALSE(AccountsController::hasShared());
    scheduler.runUntilIdle();
    EXPECT_TRUE(AccountsController::hasShared());
    // The controller followed the link, on a machine without users.
    EXPECT_TRUE(log.contains(LogLevel::notice, "Could not find account with name ana and type hint user."));
}

TEST_F(HostCallbacks, WillSelectFirstCreatesTheAccountsControllerBeforeTheLoginController) {
    extension.willSelect();
    scheduler.runUntilIdle();
    ASSERT_TRUE(LoginController::hasShared());
    // The accounts controller notes at its creation whether a login controller was there; false
    // proves the order.
    EXPECT_FALSE(AccountsController::shared().loginControllerExistedAtCreation);
    // The validation was asked before the lists were loaded: it waited for the
    // first load and ran once, after it.
    auto& login = LoginController::shared();
    // Still set after the load, so it shows that the request came early, while the count of 1
    // shows it was not run twice.
    EXPECT_TRUE(login.pendingAutoLoginValidation);
    EXPECT_TRUE(login.accountsLoaded);
    EXPECT_TRUE(login.loaded);
    EXPECT_EQ(login.validationCount, 1);
}

TEST_F(HostCallbacks, DidUnselectWithNothingInFlightWipesAtOnce) {
    cacheCredentials();
    extension.didUnselect();
    scheduler.runUntilIdle();
    EXPECT_FALSE(credentialsCached());
    EXPECT_FALSE(Authentication::unlockUID);
    EXPECT_FALSE(platformCredentialsHeld());

    // Harmless with nothing cached, and the platform's credentials go again.
    holdPlatformCredentials();
    // No operation has begun, so this wipe too needs nothing but a run of the queue.
    extension.didUnselect();
    scheduler.runUntilIdle();
    EXPECT_FALSE(credentialsCached());
    EXPECT_FALSE(platformCredentialsHeld());
}

TEST_F(HostCallbacks, DidUnselectDuringAnAdditionWipesWhenItEnds) {
    cacheCredentials();
    pending().begin(Op::addition, Type::user);
    extension.didUnselect();
    // A second unselect while the wipe is waiting asks for no second end: the single end() below
    // is enough.
    extension.didUnselect();
    scheduler.runUntilIdle();
    // The queue is empty by now, so what holds the wipe back is the addition and not an unrun
    // task.
    EXPECT_TRUE(credentialsCached());
    EXPECT_TRUE(platformCredentialsHeld());
    // Names the same operation and type as begin(). The wipe happens inside this call, as the
    // checks follow without another run of the queue.
    pending().end(Op::addition, Type::user);
    EXPECT_FALSE(credentialsCached());
    EXPECT_FALSE(platformCredentialsHeld());
}

TEST_F(HostCallbacks, WillSelectCancelsTheWipeDeferredDuringADeletion) {
    cacheCredentials();
    pending().begin(Op::deletion, Type::group);
    extension.didUnselect();
    // Both callbacks are queued before either runs; in posting order the wipe is first put off,
    // then cancelled.
    extension.willSelect();
    scheduler.runUntilIdle();
    pending().end(Op::deletion, Type::group);
    EXPECT_TRUE(credentialsCached());
    EXPECT_TRUE(platformCredentialsHeld());
}

TEST_F(HostCallbacks, KeysReachTheControllerUnchanged) {
    // The last key mixes upper and lower case in its action and writes é as the percent-encoded
    // bytes C3 A9; the extension passes it on and the log shows the decoded name.
    for (const std::string key : {"", "bogus", "ShowInfo*user:%C3%A9mile"})
        extension.revealElementForKey(key);
    scheduler.runUntilIdle();
    // The gaps in the message are the empty action and the empty key.
    EXPECT_TRUE(log.contains(LogLevel::notice, "Unknown action:  from key: ."));
    EXPECT_TRUE(log.contains(LogLevel::notice, "Unknown action: bogus from key: bogus."));
    EXPECT_TRUE(log.contains(LogLevel::notice, "Could not find account with name émile and type hint user."));
}

TEST(HostObjects, TheServiceIsOneStaticObjectAndTheScenesHandItOut) {
    const auto scenes = AccountsExtensionMain::body();
    // Compares addresses: the scenes must refer to the shared objects, not to copies.
    EXPECT_EQ(scenes.service, &AccountsService::shared());
    EXPECT_EQ(scenes.extension, &AccountsExtension::shared());
    EXPECT_EQ(AccountsExtensionMain::body().service, scenes.service);
}

TEST(HostObjects, TheContentSceneBuildsANewRootViewEachTime) {
    class Root final : public ui::View {
    public:
        ui::Element body() override { return ui::Verbatim("root"); }
    };
    EXPECT_FALSE(AccountsExtensionMain::body().content) << "nothing to build before the program says how";
    int made = 0;
    AccountsExtensionMain::setContent([&made] {
        ++made;
        return std::make_shared<Root>();
    });
    const auto scenes = AccountsExtensionMain::body();
    ASSERT_TRUE(scenes.content);
    const auto first = scenes.content();
    const auto second = AccountsExtensionMain::body().content();
    EXPECT_TRUE(dynamic_cast<Root*>(first.get()));
    // Both views are still held here, so different pointers really mean two objects.
    EXPECT_NE(first, second);
    EXPECT_EQ(made, 2);
    // The factory outlives this test and refers to its local counter, so it must be taken out
    // before the test returns.
    AccountsExtensionMain::setContent(nullptr);
}
