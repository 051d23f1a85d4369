/*
 * Checks how linked online identities show up as two flags on a user, and how the password-reset
 * permission is toggled. The flags are read during the first load or by a later refresh; a toggle
 * sets the permission on an identity, commits it in a queued task, and only then updates the flag.
 * Tests therefore drain the scheduler and compare the model's flags, the machine's stored section
 * and the log. A commit needs the authorization that authenticate() puts in place, so that call
 * comes before every toggle meant to succeed.
 */
#include <gtest/gtest.h>

#include <string>

#include "accounts/ControllerFixture.h"
#include "platform/IdentityServices.h"
#include "shared/Authentication.h"

namespace pane::testing {
namespace {

class OnlineAccounts : public ControllerFixture {
protected:
    // The users cover the combinations the flags can show: zoe and ben are linked without
    // permission to reset, dora is linked with it, and cal has no linked names. zoe is logged in,
    // which makes hers the own account.
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501)
            .linkedAccounts({"zoe@example.com"}, false)
            .user("ben", "Ben", 502)
            .linkedAccounts({"ben@example.com", "ben.work@example.com"}, false)
            .user("dora", "Dora", 503)
            .linkedAccounts({"dora@example.com"}, true)
            .user("cal", "Cal", 504)
            .loggedIn("zoe");
    }
    // Call after load() and before a toggle. A test that leaves it out gets the failed commit of
    // ACommitWithoutACachedAuthorizationFails.
    void authenticate() {
        auto authorization = std::make_shared<Authorization>(MachineBuilder::authorizationFor("zoe"));
        AuthenticationConfiguration::shared().hold(authorization);
        Authentication::authorization = authorization;
    }
    std::shared_ptr<User> user(const std::string& name) { return AccountsCache::shared().user(name); }
    // A model made anew for a user's record, with both flags false.
    std::shared_ptr<User> freshModel(const std::string& name) {
        // Not the cached object, whose flags the first load has already set. Starting from false,
        // a flag that turns true can only come from the call under test.
        auto model = std::make_shared<User>(user(name)->userRecord());
        model->setBacking(user(name)->userRecord());
        model->setKind(Account::Kind::standard);
        return model;
    }
    std::pair<bool, bool> flags(const std::shared_ptr<User>& model) {
        return {model->hasVelmoraID.peek(), model->allowPasswordResetByVelmoraID.peek()};
    }
    // Reads what the machine holds, independently of model and identity objects, so it tells a
    // committed permission from one that is merely set. No section, or no entry for the user,
    // counts as false.
    bool stored(const std::string& name) {
        const auto section = machine->section<IdentitiesSection>();
        const auto guid = machine->userByName(name)->guid;
        return section && section->identities.contains(guid) &&
               section->identities.at(guid).allowsPasswordReset;
    }
};

TEST_F(OnlineAccounts, TheFirstLoadReadsWhetherNamesAreLinkedAndMayResetThePassword) {
    load();
    EXPECT_EQ(flags(user("cal")), std::pair(false, false)) << "no linked names: nothing changes";
    EXPECT_EQ(flags(user("ben")), std::pair(true, false));
    EXPECT_EQ(flags(user("dora")), std::pair(true, true));
}

TEST_F(OnlineAccounts, WithoutTheAuthorityLoadingLogsAndChangesNothing) {
    load();
    // Withdrawn after the load, so the test concerns the single call below; the next test has it
    // missing from the start.
    identity_services::setAuthorityAvailableForTesting(false);
    const auto dora = freshModel("dora");
    AccountsController::loadVelmoraIDInfo(dora);
    scheduler.runUntilIdle();
    EXPECT_EQ(flags(dora), std::pair(false, false));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not get Velmora ID authority."));
}

TEST_F(OnlineAccounts, AFirstLoadWithoutTheAuthorityLogsAndSetsNoFlags) {
    identity_services::setAuthorityAvailableForTesting(false);
    load();
    EXPECT_EQ(flags(user("dora")), std::pair(false, false));
    EXPECT_EQ(flags(user("ben")), std::pair(false, false));
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not get Velmora ID authority."));
}

TEST_F(OnlineAccounts, ARefreshWhilePasswordChangesAreDisabledDoesNothing) {
    auto& c = load();
    // dora's record would give true for both flags, so flags that stay false show that nothing was
    // read.
    const auto dora = freshModel("dora");
    c.changePasswordEnabled = false;
    c.refreshVelmoraIDInfo(dora);
    scheduler.runUntilIdle();
    EXPECT_EQ(flags(dora), std::pair(false, false));
    // The same call on the same model now fills both flags, so the setting alone was holding it
    // back.
    c.changePasswordEnabled = true;
    c.refreshVelmoraIDInfo(dora);
    scheduler.runUntilIdle();
    EXPECT_EQ(flags(dora), std::pair(true, true));
}

TEST_F(OnlineAccounts, TogglingTheOwnAccountSetsBothIdentitiesAndCommitsTheCurrentUsers) {
    auto& c = load();
    authenticate();
    const auto zoe = user("zoe");
    c.toggleVelmoraIDResetPassword(zoe, true);
    const auto authority = identity_services::velmoraIDAuthority();
    const auto current = identity_services::currentUserIdentity();
    const auto ofRecord = identity_services::identityOf(*zoe->userRecord());
    // The own account has two identity objects, one for the current user and one found through the
    // record. The test depends on their being distinct, because only one of them gets committed.
    ASSERT_NE(current, ofRecord);
    EXPECT_TRUE(current->allowsPasswordReset(*authority));
    EXPECT_TRUE(ofRecord->allowsPasswordReset(*authority));
    EXPECT_FALSE(zoe->allowPasswordResetByVelmoraID.peek()) << "the flag waits for the commit";
    scheduler.runUntilIdle();
    EXPECT_TRUE(zoe->allowPasswordResetByVelmoraID.peek());
    // Both objects were set, but one commit is enough to store the permission on the machine, as
    // the check of stored("zoe") confirms.
    EXPECT_FALSE(current->hasUncommittedChanges()) << "the current user's identity is committed";
    EXPECT_TRUE(ofRecord->hasUncommittedChanges()) << "the record's identity is only set";
    EXPECT_TRUE(stored("zoe"));
    EXPECT_EQ(machine->journal().last()->operation, "setIdentityPasswordReset");
}

TEST_F(OnlineAccounts, TogglingAnotherUserCommitsItsRecordsIdentity) {
    auto& c = load();
    authenticate();
    const auto dora = user("dora");
    // dora starts with the permission, so turning it off is a real change that both the flag and
    // the stored value must show.
    c.toggleVelmoraIDResetPassword(dora, false);
    scheduler.runUntilIdle();
    EXPECT_FALSE(dora->allowPasswordResetByVelmoraID.peek());
    EXPECT_FALSE(stored("dora"));
    EXPECT_FALSE(identity_services::identityOf(*dora->userRecord())->hasUncommittedChanges());
}

TEST_F(OnlineAccounts, AFailedCommitIsLoggedAndTheFlagShowsThePermissionInForce) {
    struct Case {
        std::string what;
        // A commit can fail without saying why, and the log line then ends after the word "state".
        std::optional<IdentityError> error;
        // The part of the message that follows the user's description; the test builds the rest
        // around it.
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"with an error", IdentityError{"com.velmora.identity", 7, "The identity is locked"},
         "'s Velmora ID reset password state: error domain com.velmora.identity, code 7, The identity is "
         "locked."},
        {"without an error", std::nullopt, "'s Velmora ID reset password state."},
    };
    auto& c = load();
    authenticate();
    const auto ben = user("ben");
    for (const auto& expected : cases) {
        SCOPED_TRACE(expected.what);
        // Makes every commit fail with this case's outcome. The hook refers to `expected`, so it
        // is set anew in each round.
        identity_services::setCommitHookForTesting(
            [&](const Identity&) { return std::optional(Identity::CommitFailure{expected.error}); });
        log.clear();
        c.toggleVelmoraIDResetPassword(ben, true);
        scheduler.runUntilIdle();
        // The toggle asked for true, but ben's permission is still off, and the flag has to say so
        // rather than show the wish.
        EXPECT_FALSE(ben->allowPasswordResetByVelmoraID.peek());
        EXPECT_TRUE(
            log.contains(LogLevel::error, "Could not toggle user(" + ben->description() + expected.logged))
            << log.joined();
        EXPECT_FALSE(stored("ben"));
    }
}

TEST_F(OnlineAccounts, ACommitWithoutACachedAuthorizationFails) {
    auto& c = load();
    const auto dora = user("dora");
    // authenticate() was not called, so the commit has no authorization to use. dora starts with
    // the permission, which makes the flag true after the failure, the opposite of ben's case
    // above.
    c.toggleVelmoraIDResetPassword(dora, false);
    scheduler.runUntilIdle();
    EXPECT_TRUE(dora->allowPasswordResetByVelmoraID.peek()) << "the permission stayed in force";
    EXPECT_TRUE(stored("dora"));
    EXPECT_TRUE(log.contains(LogLevel::error, "error domain com.velmora.identity, code -60005"));
}

TEST_F(OnlineAccounts, WithoutTheAuthorityTheToggleLogsAndChangesNothing) {
    auto& c = load();
    authenticate();
    identity_services::setAuthorityAvailableForTesting(false);
    const auto ben = user("ben");
    // An unchanged journal size shows that the machine was not written to at all, which the flag
    // alone could not tell.
    const auto journalled = machine->journal().size();
    c.toggleVelmoraIDResetPassword(ben, true);
    scheduler.runUntilIdle();
    EXPECT_FALSE(ben->allowPasswordResetByVelmoraID.peek());
    EXPECT_EQ(machine->journal().size(), journalled);
    EXPECT_TRUE(log.contains(LogLevel::error, "no Velmora ID authority."));
    // Models without a user record are left alone.
    c.toggleVelmoraIDResetPassword(std::make_shared<User>(), true);
}

TEST_F(OnlineAccounts, WithoutTheCurrentUsersIdentityTheOwnToggleLogsAndChangesNothing) {
    auto& c = load();
    authenticate();
    // The session no longer runs as anybody the directory knows.
    machine->setLoginName("nobody");
    const auto zoe = user("zoe");
    const auto journalled = machine->journal().size();
    c.toggleVelmoraIDResetPassword(zoe, true);
    scheduler.runUntilIdle();
    EXPECT_FALSE(zoe->allowPasswordResetByVelmoraID.peek());
    // The record's identity could still be found here. It must stay untouched all the same, or the
    // toggle would leave one of the two set with nothing committed.
    EXPECT_FALSE(identity_services::identityOf(*zoe->userRecord())->hasUncommittedChanges());
    EXPECT_EQ(machine->journal().size(), journalled);
    EXPECT_TRUE(log.contains(LogLevel::error, "no identity."));
}

} // namespace
} // namespace pane::testing
