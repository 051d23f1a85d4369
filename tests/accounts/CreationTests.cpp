/*
 * Follows the shared accounts controller from creation to release: its initial fields, the
 * registrations it makes, its queued first load, the preferences it reads and how its observed
 * fields notify. Tests that care about the state before the load take shared() directly and drain
 * the scheduler later, while the others start from load(). Notifications and console changes are
 * posted first and take effect when the scheduler runs, so the checks come in pairs around
 * runUntilIdle().
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "accounts/ControllerFixture.h"
#include "core/AccountNotifications.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/WindowServer.h"
#include "single-sign-on/SSOController.h"

using namespace pane;
using pane::testing::ControllerFixture;

namespace {

class Creation : public ControllerFixture {};

TEST_F(Creation, FieldsStartAtTheirInitialValues) {
    auto& c = AccountsController::shared(); // the load has not run yet
    EXPECT_TRUE(c.showAutoLogin.peek());
    EXPECT_TRUE(c.changePasswordEnabled.peek());
    EXPECT_TRUE(c.adminToggleEnabled.peek());
    EXPECT_TRUE(c.deleteButtonEnabled.peek());
    EXPECT_TRUE(c.saveHomeFolderAsImageChoiceEnabled.peek());
    EXPECT_EQ(c.homeFolderOption.peek(), AccountsController::HomeFolderOption::saveAsDiskImage);
    EXPECT_EQ(c.changePasswordManagedBy.peek(), ManagedBy::profile);
    // The list holds addresses, so the loop peeks at the controller's own fields and copies none
    // of them.
    for (const auto* flag :
         {&c.changePasswordHidden, &c.createLocalUserManaged, &c.isMobileAccount, &c.createMobileHomeAllowed,
          &c.guestState, &c.guestParentalControlState, &c.guestKWRState, &c.guestManaged})
        EXPECT_FALSE(flag->peek());
    EXPECT_FALSE(c.showDeleteAccountError.peek());
    EXPECT_FALSE(c.debugMobileHomeSet);
    EXPECT_FALSE(c.usersAreLoaded());
    EXPECT_FALSE(c.groupsAreLoaded());
    EXPECT_FALSE(c.me.peek());
    EXPECT_FALSE(c.guest.peek());
    EXPECT_FALSE(c.selectedAccount.peek());
    EXPECT_FALSE(c.failedToDeleteAccount.peek());
    EXPECT_TRUE(c.users.peek().empty() && c.admins.peek().empty() && c.groups.peek().empty() &&
                c.autoLoginUsers.peek().empty() && c.mobileHomeCandidateVolumes.peek().empty());
    EXPECT_EQ(c.editedUserName.peek(), "");
    EXPECT_EQ(c.editedGroupName.peek(), "");
    EXPECT_FALSE(c.userNameWarning.peek() || c.groupNameWarning.peek() || c.changePasswordHelp.peek() ||
                 c.guestToggleHelp.peek() || c.deleteAccountErrorMessage.peek());
    EXPECT_EQ(c.pendingTransaction.additionCount.peek(), 0);
    EXPECT_EQ(c.mobileSettings.homeVolumeLocation, MobileSettings::VolumeLocation::anyVolume);
    EXPECT_EQ(c.mobileSettings.userName, "");
}

// The order of the rights and of the distributed registrations is part of what is checked, not
// just their presence. The test then uses the session callbacks twice: while the controller lives
// they must update a user, and after its release they must queue nothing.
TEST_F(Creation, RegistersRightsNotificationsAndSessionCallbacksInOrder) {
    EXPECT_FALSE(AccountsController::hasShared());
    auto& controller = AccountsController::shared();

    EXPECT_EQ(AuthenticationConfiguration::shared().rights(),
              (std::vector<std::string>{"system.preferences.accounts", "system.services.directory.configure",
                                        "system.tyfde.requestpassword"}));
    const auto distributed = NotificationCenter::distributedCenter().registrations();
    // Stops the test on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(distributed.size(), accountChangeNotifications.size());
    for (std::size_t i = 0; i < distributed.size(); ++i) {
        EXPECT_EQ(distributed[i].name, accountChangeNotifications[i]);
        EXPECT_EQ(distributed[i].observer, &controller);
        EXPECT_EQ(distributed[i].behavior, SuspensionBehavior::deliverImmediately);
    }
    const auto local = NotificationCenter::defaultCenter().registrations();
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].name, newAdminUserFakeNotification);
    // Either console-session change reaches the controller: it marks who is logged in.
    scheduler.runUntilIdle();
    // The list order is Zoe, Adam, Bea, Guest User, so index 1 is the user with uid 502, the one
    // placed in the session list below.
    const auto adam = controller.users.peek()[1];
    // Each type is tried with Adam's session present and then with an empty list. The round ends
    // with him logged out, so the second type can't pass on a flag left over from the first.
    for (const auto type :
         {window_server::sessionConsoleDisconnected, window_server::sessionConsoleConnected}) {
        // The nested braces build an array holding one object, whose single key maps to 502.
        window_server::setSessionList(nlohmann::json::array({{{window_server::sessionUserIDKey, 502}}}));
        window_server::postNotification(type);
        scheduler.runUntilIdle();
        EXPECT_TRUE(adam->loggedIn.peek()) << type;
        window_server::setSessionList(nlohmann::json::array());
        window_server::postNotification(type);
        scheduler.runUntilIdle();
        EXPECT_FALSE(adam->loggedIn.peek()) << type;
    }

    // Released: every registration goes, and a console change starts no work.
    AccountsController::resetSharedForTesting();
    // The load made the single sign-on controller, which keeps registrations of its own.
    SSOController::resetSharedForTesting();
    scheduler.runUntilIdle(); // queued work may hold the controller until it runs
    EXPECT_TRUE(NotificationCenter::distributedCenter().registrations().empty());
    EXPECT_TRUE(NotificationCenter::defaultCenter().registrations().empty());
    for (const auto type :
         {window_server::sessionConsoleDisconnected, window_server::sessionConsoleConnected})
        window_server::postNotification(type);
    // Nothing was drained after the posts, so an idle scheduler shows that they queued no work at
    // all.
    EXPECT_TRUE(scheduler.idle());
}

TEST_F(Creation, TwoReadsGiveOneInstanceAndOneLoad) {
    auto* first = &AccountsController::shared();
    auto* second = &AccountsController::shared();
    EXPECT_EQ(first, second);
    // The load waits for the main queue.
    EXPECT_FALSE(first->usersAreLoaded());
    // One drain after two reads must give four names; a second load that appended to the list
    // would show up as duplicates.
    scheduler.runUntilIdle();
    EXPECT_EQ(names(first->users.peek()),
              (std::vector<std::string>{"Zoe Admin", "Adam", "Bea", "Guest User"}));
}

TEST_F(Creation, PreferencesAreReadOnceAtCreationAndTyped) {
    struct Case {
        // An empty optional stands for a key that isn't set, which must read as false.
        std::optional<preferences::Value> hideAdmins;
        std::optional<preferences::Value> showAll;
        // Picks the setter for both keys of the case: a profile's forced value or the
        // application's own.
        bool forced;
        bool expectHide;
        bool expectShowAll;
    };
    const std::vector<Case> cases{
        {std::nullopt, std::nullopt, false, false, false},
        {true, true, false, true, true},
        {1, 1, false, false, false},          // a number is not a Boolean
        {"YES", "true", false, false, false}, // nor is a text
        {false, true, true, false, true},     // a profile's value is read the same way
    };
    for (const auto& c : cases) {
        // Drops the previous round's controller. Preferences are read at creation, so without this
        // the next shared() would still report the earlier case.
        reset();
        auto set = c.forced ? preferences::setForcedValue : preferences::setAppValue;
        set("HideAdminUsers", c.hideAdmins, "com.velmora.vestrane");
        set("com.velmora.preferences.accounts._showallgroups", c.showAll, preferences::currentApplication);
        auto& controller = AccountsController::shared();
        EXPECT_EQ(controller.hidesAdminUsers(), c.expectHide);
        EXPECT_EQ(controller.showsAllGroups(), c.expectShowAll);

        // A later change is not read again.
        preferences::setAppValue("HideAdminUsers", !c.expectHide, "com.velmora.vestrane");
        // The changed preference is given the chance of a full load, and the controller must still
        // answer with the value it took at creation.
        scheduler.runUntilIdle();
        EXPECT_EQ(controller.hidesAdminUsers(), c.expectHide);
        // HideAdminUsers is cleared in both places, since the line above always sets the
        // application value and the case may also have forced one.
        preferences::setAppValue("HideAdminUsers", std::nullopt, "com.velmora.vestrane");
        preferences::setForcedValue("HideAdminUsers", std::nullopt, "com.velmora.vestrane");
        preferences::setForcedValue("com.velmora.preferences.accounts._showallgroups", std::nullopt,
                                    preferences::currentApplication);
    }
}

// The counters are cumulative and start after the load, so each expected number includes the
// notifications of the steps before it.
TEST_F(Creation, ObservedFieldsNotifyOnlyOnAChange) {
    auto& c = load();
    NotificationCounter usersCount(c.users), meCount(c.me), flagCount(c.showAutoLogin);

    // The new vector holds the same pointers in the same order, so the assignment is no change and
    // the count stays 0.
    c.users = std::vector<std::shared_ptr<User>>(c.users.peek()); // equal element by element
    EXPECT_EQ(usersCount.count(), 0);
    // Modify doesn't compare before and after. Here the list does change, as the first user is
    // added a second time, and the count goes from 0 to 1.
    c.users.modify([](auto& list) { list.push_back(list.front()); }); // an in-place edit always tells
    EXPECT_EQ(usersCount.count(), 1);

    // A different object made from the same record compares equal, so observers hear nothing, yet
    // the field must hold the new pointer afterwards.
    auto sameRecord = std::make_shared<User>(c.me.peek()->userRecord());
    c.me = sameRecord;
    EXPECT_EQ(meCount.count(), 0);
    EXPECT_EQ(c.me.peek(), sameRecord); // stored all the same
    c.me = c.guest.peek();
    EXPECT_EQ(meCount.count(), 1);

    // The flag starts out true, so this assignment is no change and only the next one counts.
    c.showAutoLogin = true;
    EXPECT_EQ(flagCount.count(), 0);
    c.showAutoLogin = false;
    EXPECT_EQ(flagCount.count(), 1);
}

// Sends one notification that nothing handles and one that renames a user. The first must end in a
// log line, the second in a refreshed cache entry.
TEST_F(Creation, NotificationsReachTheEntryPointOnTheMainQueue) {
    auto& c = load();
    log.clear();
    // This is a copy of the record; the machine sees the new name only through updateUser. That
    // happens before the post, so the handler finds the new name when it runs.
    auto adam = *machine->userByName("adam");
    adam.fullName = "Adam Renamed";
    machine->updateUser(adam);
    NotificationCenter::defaultCenter().post({std::string(newAdminUserFakeNotification), std::nullopt});
    NotificationCenter::distributedCenter().post(
        {"com.velmora.FullUserNameDidChangeNotification", NotificationUserInfo{{"uid", std::int64_t{502}}}});
    EXPECT_FALSE(log.contains("newAdminUserFakeNotification")); // not delivered within the post
    scheduler.runUntilIdle();
    EXPECT_TRUE(
        log.contains(LogLevel::info, "Notification not handled: name = newAdminUserFakeNotification."));
    // The user info carried only the uid, so the new name must have come from the machine.
    EXPECT_EQ(AccountsCache::shared().user(std::int64_t{502})->displayName.peek(), "Adam Renamed");
    EXPECT_EQ(c.users.peek()[1]->unixName(), "adam");
}

} // namespace
