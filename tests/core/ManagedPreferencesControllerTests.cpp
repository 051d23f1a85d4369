/*
 * Checks how values forced by configuration profiles become locks on creating local users, on the
 * guest account and on automatic login. For the table tests, startWith resets the process, stores
 * one row's settings, loads the accounts and only then creates the ManagedPreferencesController.
 * Other tests change values while that controller lives and post the distributed notification that
 * names the changed domains. The ProfileService tests cover the sending side: they change profiles
 * on the machine's disk, advance the scheduler's clock and look at what is posted or locked.
 */
#include <optional>
#include <string>
#include <vector>

#include "accounts/AccountsController.h"
#include "core/ManagedPreferencesController.h"
#include "core/WatcherFixture.h"
#include "platform/ConfigurationProfiles.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"

namespace pane::testing {
namespace {

namespace fs = std::filesystem;
using preferences::Value;

// Short names for the controller's own constants, so the tests and the controller use the same
// domains.
constexpr const char* access = ManagedPreferencesController::applicationAccessDomain;
constexpr const char* loginWindow = ManagedPreferencesController::loginWindowDomain;
constexpr const char* gorvex = ManagedPreferencesController::gorvexDomain;

// A value a profile forces (a null one forces the key without a value), or one stored.
struct Setting {
    std::string domain;
    std::string key;
    Value value;
    // True by default, so a row adds a fourth value only for a plain stored setting: {access, key,
    // false, false} is a stored false, while {access, key, false} is a forced one.
    bool forced = true;
};

// Gives a machine with an admin logged in, a second user and the guest login off, and counts how
// often the guest state is announced.
class ManagedPreferences : public WatcherFixture {
protected:
    void TearDown() override {
        guestWatch = {}; // before the controller it watches goes
        WatcherFixture::TearDown();
    }
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501).user("ben", "Ben", 502).guest(false).loggedIn("zoe");
    }
    // Starts over with these settings: the controllers loaded, then the profiles read.
    AccountsController& startWith(const std::vector<Setting>& settings) {
        // Let go before the reset for the same reason as in TearDown: the watch belongs to the
        // controller of the previous row.
        guestWatch = {};
        resetProcessStateForTesting();
        scheduler.runUntilIdle();
        // The rows of a table share one machine, so whatever an earlier row forced or stored has
        // to go, or it would leak into the next result.
        fs::remove_all(onDisk("/Library/Managed Preferences"));
        fs::remove(onDisk("/Library/Preferences/com.velmora.vestrane.plist"));
        machine->restoreSection<PreferencesSection>(std::nullopt);
        // Picks one of two functions with the same parameters; they take key, value, domain, while
        // Setting lists the domain first.
        for (const auto& setting : settings)
            (setting.forced ? preferences::setForcedValue
                            : preferences::setAppValue)(setting.key, setting.value, setting.domain);
        LoginController::shared().accountsLoaded = true;
        auto& accounts = AccountsController::shared();
        scheduler.runUntilIdle();
        // Zeroed and subscribed after the accounts have loaded but before the profiles are read,
        // so the count holds only what the profiles cause.
        guestStateChanges = 0;
        guestWatch = accounts.guestState.subscribe([this] { ++guestStateChanges; });
        ManagedPreferencesController::shared();
        scheduler.runUntilIdle();
        return accounts;
    }
    // Passing nullopt posts a notification with no user info at all, which differs from an empty
    // one. The queue is drained before returning, so callers can check results at once.
    void post(std::optional<NotificationUserInfo> userInfo) {
        NotificationCenter::distributedCenter().post(
            {configuration_profiles::profilePreferencesChangedNotification, std::move(userInfo)});
        scheduler.runUntilIdle();
    }

    // The machine's guest login is off: a pushed "on" shows before the platform's state is read back.
    int guestStateChanges = 0;
    ObservationSubscription guestWatch;
};

// Of the seven rows only one locks: the value must be forced, present and the Boolean false. The
// number 0 and the text "NO" do not count as false.
TEST_F(ManagedPreferences, LocalUserCreationIsLockedOnlyByAForcedFalseThatExists) {
    struct Case {
        std::vector<Setting> settings;
        bool locked;
    };
    const std::vector<Case> cases{
        {{}, false},
        {{{access, "allowLocalUserCreation", false, false}}, false}, // stored, not forced
        {{{access, "allowLocalUserCreation", false}}, true},
        {{{access, "allowLocalUserCreation", true}}, false},
        {{{access, "allowLocalUserCreation", nullptr}}, false}, // forced but absent
        {{{access, "allowLocalUserCreation", "NO"}}, false},    // another type counts as absent
        {{{access, "allowLocalUserCreation", 0}}, false},
    };
    for (const auto& test : cases) {
        const auto& accounts = startWith(test.settings);
        EXPECT_EQ(accounts.createLocalUserManaged.peek(), test.locked) << test.settings.size();
        // The help text is there exactly when the lock is, so a locked setting comes with an
        // explanation.
        EXPECT_EQ(accounts.createLocalUserHelp.peek().empty(), !test.locked);
    }
}

// EnableGuestAccount is looked at first: true beside a DisableGuestAccount of true still turns the
// guest on. DisableGuestAccount decides when the other has no usable value, and is inverted, so
// false means on. A forced key without a value falls through in the same way: a null enable with a
// disable of false gives managed and on.
TEST_F(ManagedPreferences, TheGuestLockEnableWinsAndDisableCountsInverted) {
    struct Case {
        std::vector<Setting> settings;
        bool managed;
        bool pushedOn;
    };
    const std::vector<Case> cases{
        {{{gorvex, "EnableGuestAccount", true}, {gorvex, "DisableGuestAccount", true}}, true, true},
        {{{gorvex, "DisableGuestAccount", false}}, true, true},
        {{{gorvex, "DisableGuestAccount", true}}, true, false},
        {{{gorvex, "EnableGuestAccount", false}, {gorvex, "DisableGuestAccount", false}}, true, false},
        {{{gorvex, "EnableGuestAccount", true, false}, {gorvex, "DisableGuestAccount", false, false}},
         false,
         false}, // values, but not forced
        {{{gorvex, "EnableGuestAccount", "YES"}}, false, false},
        {{{gorvex, "EnableGuestAccount", nullptr}, {gorvex, "DisableGuestAccount", false}}, true, true},
    };
    for (const auto& test : cases) {
        const auto& accounts = startWith(test.settings);
        EXPECT_EQ(accounts.guestManaged.peek(), test.managed) << test.settings.size();
        // The pushed state is seen through announcements. The guest is off already, so pushing
        // "off" changes nothing: a forced DisableGuestAccount of true is managed with a count of
        // zero.
        EXPECT_EQ(guestStateChanges > 0, test.pushedOn) << test.settings.size();
    }
}

// The two settings follow different rules. The user name locks only when forced, while the
// disabling key also hides the option when merely stored. Where both kinds exist the forced one
// wins: a forced false over a stored true leaves the option showing.
TEST_F(ManagedPreferences, AutomaticLoginLockAndTheDisabledSettings) {
    struct Case {
        std::vector<Setting> settings;
        bool managed;
        // Having no name is nullopt and not an empty string, and the comparison below tells the
        // two apart.
        std::optional<std::string> name;
        bool showAutoLogin;
    };
    const std::string disable = "com.velmora.login.DisableAutoLoginSettings";
    const std::vector<Case> cases{
        {{}, false, std::nullopt, true},
        {{{loginWindow, "AutologinUsername", "ben"}}, true, "ben", true},
        {{{loginWindow, "AutologinUsername", "ben", false}}, false, std::nullopt, true},
        // Not text: no name, so the validation that follows finds no forced user.
        {{{loginWindow, "AutologinUsername", 42}}, false, std::nullopt, true},
        {{{loginWindow, disable, true}}, false, std::nullopt, false},
        {{{loginWindow, disable, true, false}}, false, std::nullopt, false}, // any user, not forced
        {{{loginWindow, disable, false}, {loginWindow, disable, true, false}}, false, std::nullopt, true},
        {{{loginWindow, disable, "YES"}}, false, std::nullopt, true}, // only the Boolean true hides it
    };
    for (std::size_t index = 0; index < cases.size(); ++index) {
        // Several rows have the same number of settings, so the index is what identifies a failing
        // one.
        SCOPED_TRACE(index);
        const auto& test = cases[index];
        const auto& accounts = startWith(test.settings);
        const auto& login = LoginController::shared();
        EXPECT_EQ(login.autoLoginManaged.peek(), test.managed) << test.settings.size();
        EXPECT_EQ(login.managedAutoLoginUserName, test.name);
        EXPECT_EQ(accounts.showAutoLogin.peek(), test.showAutoLogin);
    }
}

TEST_F(ManagedPreferences, ANotificationRefreshesOnlyTheDomainsItNames) {
    auto& accounts = startWith({});
    // These writes come after the controller has read its domains, so each lock stays off until a
    // notification names its domain. That is what lets the checks below tell a selective refresh
    // from a full one.
    preferences::setForcedValue("allowLocalUserCreation", false, access);
    preferences::setForcedValue("AutologinUsername", "ben", loginWindow);
    preferences::setForcedValue("EnableGuestAccount", true, gorvex);

    post(NotificationUserInfo{
        {configuration_profiles::profileTypesKey, std::vector<std::string>{loginWindow}}});
    EXPECT_TRUE(LoginController::shared().autoLoginManaged.peek());
    EXPECT_FALSE(accounts.createLocalUserManaged.peek());
    EXPECT_FALSE(accounts.guestManaged.peek());

    // The domain in the middle is not one of the three; it must not stop the list, since the one
    // after it still has to be refreshed.
    post(NotificationUserInfo{{configuration_profiles::profileTypesKey,
                               std::vector<std::string>{gorvex, "com.velmora.other", access}}});
    EXPECT_TRUE(accounts.createLocalUserManaged.peek());
    EXPECT_TRUE(accounts.guestManaged.peek());
}

TEST_F(ManagedPreferences, ANotificationWithoutAListOfDomainsChangesNothing) {
    auto& accounts = startWith({});
    preferences::setForcedValue("allowLocalUserCreation", false, access);
    // Four shapes that name no domain: no user info, empty user info, a bare string where a list
    // belongs, and a proper list under another key. The forced value is in place all along, so a
    // refresh by mistake would show as a lock.
    post(std::nullopt);
    post(NotificationUserInfo{});
    post(NotificationUserInfo{{configuration_profiles::profileTypesKey, std::string(access)}});
    post(NotificationUserInfo{{"Types", std::vector<std::string>{access}}});
    EXPECT_FALSE(accounts.createLocalUserManaged.peek());
}

// Does not use startWith, because that drains the queue and the moment before the users are loaded
// would be lost.
TEST_F(ManagedPreferences, TheGuestLockWaitsForTheUsersButTheCreationLockDoesNot) {
    preferences::setForcedValue("allowLocalUserCreation", false, access);
    preferences::setForcedValue("DisableGuestAccount", true, gorvex);
    auto& accounts = AccountsController::shared(); // the load has not run yet
    ManagedPreferencesController::shared();
    // The creation lock is set while the controller is being made, with no scheduled work run in
    // between.
    EXPECT_TRUE(accounts.createLocalUserManaged.peek());
    EXPECT_FALSE(accounts.guestManaged.peek());
    scheduler.runUntilIdle();
    // Only after the queued load has run is the guest lock applied, from the value that was forced
    // before the start.
    EXPECT_TRUE(accounts.guestManaged.peek());
}

// Records the posted notifications, so that the number of posts and their domains can be checked.
class ProfileService : public ManagedPreferences {
protected:
    void SetUp() override {
        ManagedPreferences::SetUp();
        NotificationCenter::distributedCenter().addObserver(
            this, configuration_profiles::profilePreferencesChangedNotification,
            [this](const Notification& notification) { posted.push_back(notification); });
    }
    void TearDown() override {
        // The center outlives the test and its callback holds this fixture, so the observer has to
        // be removed before the fixture goes.
        NotificationCenter::distributedCenter().removeObserver(this);
        ManagedPreferences::TearDown();
    }
    // Expects a notification that carries the list: a missing key or a value of another type
    // throws and fails the test.
    std::vector<std::string> domainsOf(const Notification& notification) const {
        return std::get<std::vector<std::string>>(
            notification.userInfo->at(configuration_profiles::profileTypesKey));
    }
    std::vector<Notification> posted;
};

TEST_F(ProfileService, ABurstOfProfileWritesIsToldOnceItSettles) {
    configuration_profiles::startWatching();
    preferences::setForcedValue("allowLocalUserCreation", false, access);
    settle();
    scheduler.advance(0.25);
    preferences::setForcedValue("EnableGuestAccount", true, gorvex);
    preferences::setForcedValue("DisableGuestAccount", false, gorvex);
    settle();
    // Now 0.625 after the first write but only 0.375 after the last. A wait counted from the first
    // change would have ended at 0.5; the next 0.125 completes 0.5 since the last one.
    scheduler.advance(0.375);
    EXPECT_TRUE(posted.empty()) << "the last change restarted the wait";
    scheduler.advance(0.125);
    scheduler.runUntilIdle();
    ASSERT_EQ(posted.size(), 1u);
    // Two writes to one domain give one entry. The access domain was written first but comes
    // second, because the capital G of the other file name sorts before a small a.
    EXPECT_EQ(domainsOf(posted[0]), (std::vector<std::string>{gorvex, access})); // in file-name order

    // A removed profile is a change of its domain too.
    fs::remove(onDisk("/Library/Managed Preferences/com.velmora.Gorvex.json"));
    settle();
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(domainsOf(posted[1]), (std::vector<std::string>{gorvex}));
}

// Follows the whole path from a file on disk through the watcher and its notification to the lock
// and back. Watching starts after startWith, which itself removes the profile folder.
TEST_F(ProfileService, AProfileForbiddingLocalUsersLocksAddingUntilItIsRemoved) {
    auto& accounts = startWith({});
    configuration_profiles::startWatching();
    // Written as raw JSON and not through setForcedValue, so reading a profile from its file is
    // part of the test.
    writeFile(onDisk("/Library/Managed Preferences/com.velmora.applicationaccess.json"),
              R"({"allowLocalUserCreation": false})");
    settle();
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    EXPECT_TRUE(accounts.createLocalUserManaged.peek());
    EXPECT_EQ(accounts.createLocalUserHelp.peek(), "This setting has been configured by a profile.");

    fs::remove(onDisk("/Library/Managed Preferences/com.velmora.applicationaccess.json"));
    settle();
    scheduler.advance(0.5);
    scheduler.runUntilIdle();
    // With the file gone the key is no longer forced, and the same refresh that set the lock lifts
    // it.
    EXPECT_FALSE(accounts.createLocalUserManaged.peek());
}

} // namespace
} // namespace pane::testing
