/*
 * Checks how the automatic-login user, its switch, help, icon and lock are worked out. The table's
 * rows share one test: load the accounts, run the row's arrange step, validate, then compare five
 * properties. The AutoLogin tests cover what a single validation can't show, such as how many run
 * around the load, who is notified and what is written to the preferences. They work on the shared
 * controllers, so the order of loading, arranging and running the scheduler decides each result.
 */
#include <gtest/gtest.h>

#include <ostream>

#include <functional>

#include "login/LoginFixture.h"
#include "platform/sections/MenuExtrasSection.h"

using namespace pane;
using pane::testing::LoginFixture;

namespace {

// Compared whole with the controller's help, typographic apostrophe included, so a change to the
// wording there must be made here too.
constexpr const char* ossiterText = "Automatic login can’t be turned on because Ossiter is enabled.";
constexpr const char* encryptedHomeText = "A user with an encrypted home folder can’t log in automatically.";
constexpr const char* warning = "warning-triangle-filled";
constexpr const char* disableClient = "com.velmora.login.gorvex.DisableAutoLoginClient";
constexpr const char* loginWindow = "com.velmora.vestrane";

// user is compared with shown(), so it is a short name or "off". An unset help or icon means the
// property must hold nothing, which differs from an empty text.
struct Outcome {
    std::string user;
    bool enabled;
    std::optional<std::string> help;
    std::optional<std::string> icon;
    bool managed;
};

// Declared ahead because the case's arrange function takes this fixture, while the fixture's base
// needs the case as its parameter type.
class Validations;
struct ValidationCase {
    std::string name;
    // Runs after the first load, before the validation under test.
    std::function<void(Validations&)> arrange;
    Outcome expected;
};
void PrintTo(const ValidationCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// The table's lambdas are not members, so the inherited protected helpers they call are made
// public here.
class Validations : public LoginFixture, public ::testing::WithParamInterface<ValidationCase> {
public:
    using LoginFixture::encrypt;
    using LoginFixture::login;
    using LoginFixture::platformNames;
    std::shared_ptr<Machine>& theMachine() { return machine; }
    // Empties the list after the load has filled it, so it must be called from a row's arrange
    // step.
    void noCandidates() { AccountsController::shared().autoLoginUsers.set({}); }
};

const std::vector<ValidationCase> validationCases = {
    {"ProfileLockForcedTrueKeepsTheUserShown",
     [](Validations& t) {
         // Adam is validated and shown before the lock comes, and the platform then names Bea. The
         // expected adam shows that a locked validation keeps the earlier user instead of reading
         // the new name.
         t.platformNames("adam");
         t.login().validateAutoLogin();
         preferences::setForcedValue(disableClient, preferences::Value(true), loginWindow);
         t.platformNames("bea");
     },
     {"adam", false, std::nullopt, std::nullopt, true}},
    {"ProfileLockForcedFalseDoesNothing",
     [](Validations& t) {
         // The lock needs a value that is both forced and true. This row has it forced but false,
         // the next true but not forced, and neither locks.
         preferences::setForcedValue(disableClient, preferences::Value(false), loginWindow);
         t.platformNames("adam");
     },
     {"adam", true, std::nullopt, std::nullopt, false}},
    {"ProfileLockNotForcedDoesNothing",
     [](Validations& t) {
         preferences::setAppValue(disableClient, preferences::Value(true), loginWindow);
         t.platformNames("adam");
     },
     {"adam", true, std::nullopt, std::nullopt, false}},
    {"EncryptedWithoutAlwaysAllowShowsOff",
     [](Validations& t) {
         // The platform still names Adam; encryption by itself makes the pane show off and
         // disables the switch.
         t.encrypt();
         t.platformNames("adam");
     },
     {"off", false, ossiterText, warning, false}},
    {"EncryptedWithAlwaysAllowTrueShowsTheUser",
     [](Validations& t) {
         t.encrypt();
         preferences::setAppValue("AlwaysAllowAutologin", preferences::Value(true), loginWindow);
         t.platformNames("adam");
     },
     {"adam", true, std::nullopt, std::nullopt, false}},
    {"EncryptedWithAlwaysAllowAsTextIsBlocked",
     [](Validations& t) {
         // Text that reads as yes does not lift the block, nor does the number 1 in the next row.
         // Just a boolean true does.
         t.encrypt();
         preferences::setAppValue("AlwaysAllowAutologin", preferences::Value("YES"), loginWindow);
         t.platformNames("adam");
     },
     {"off", false, ossiterText, warning, false}},
    {"EncryptedWithAlwaysAllowAsNumberIsBlocked",
     [](Validations& t) {
         t.encrypt();
         preferences::setAppValue("AlwaysAllowAutologin", preferences::Value(1), loginWindow);
         t.platformNames("adam");
     },
     {"off", false, ossiterText, warning, false}},
    {"TheCachedUserIsShown",
     [](Validations& t) { t.platformNames("bea"); },
     {"bea", true, std::nullopt, std::nullopt, false}},
    {"AHiddenUserIsMadeAndShown",
     [](Validations& t) { t.platformNames("hal"); },
     {"hal", true, std::nullopt, std::nullopt, false}},
    {"TheGuestIsTheControllersGuest",
     [](Validations& t) { t.platformNames("Guest"); },
     {"Guest", true, std::nullopt, std::nullopt, false}},
    {"TheGuestWithoutAModelShowsOff",
     [](Validations& t) {
         // The platform's name alone is not enough: without the guest model there is nobody to
         // show. The switch stays enabled because other candidates remain.
         AccountsController::shared().guest.set(nullptr);
         t.platformNames("Guest");
     },
     {"off", true, std::nullopt, std::nullopt, false}},
    {"ADeletedUserShowsOffAmongCandidates",
     [](Validations& t) { t.platformNames("gone"); },
     {"off", true, std::nullopt, std::nullopt, false}},
    {"AProfileFixedNameShowsThatUserLocked",
     [](Validations& t) {
         // The platform and the profile disagree, and the profile's name wins. The switch is
         // disabled and marked managed, without a help text.
         t.platformNames("adam");
         t.login().setManagedAutoLogin(true, "bea");
     },
     {"bea", false, std::nullopt, std::nullopt, true}},
    {"AProfileFixedNobodyWithoutCandidatesOnAnEncryptedDisk",
     [](Validations& t) {
         t.encrypt();
         preferences::setAppValue("AlwaysAllowAutologin", preferences::Value(true), loginWindow);
         t.noCandidates();
         // The name matches no account, so off is shown. The result is that of the last row,
         // encrypted-home text included, with the managed mark added.
         t.login().setManagedAutoLogin(true, "nobody");
     },
     {"off", false, encryptedHomeText, warning, true}},
    {"NoUserAndNoCandidates",
     [](Validations& t) { t.noCandidates(); },
     {"off", false, std::nullopt, std::nullopt, false}},
    {"NoUserAndNoCandidatesOnAnEncryptedDisk",
     [](Validations& t) {
         t.encrypt();
         // Lifts the Ossiter block, whose own text would otherwise be expected as in the earlier
         // row. What is left is the empty candidate list, which on an encrypted disk is explained
         // by the encrypted home.
         preferences::setAppValue("AlwaysAllowAutologin", preferences::Value(true), loginWindow);
         t.noCandidates();
     },
     {"off", false, encryptedHomeText, warning, false}},
};

TEST_P(Validations, GiveTheFiveProperties) {
    // The load comes first because it runs validations of its own and fills the models that the
    // arrange steps replace.
    load();
    GetParam().arrange(*this);
    validate();
    const Outcome& expected = GetParam().expected;
    EXPECT_EQ(shown(), expected.user);
    EXPECT_EQ(login().autoLoginEnabled.peek(), expected.enabled);
    EXPECT_EQ(login().autoLoginHelp.peek(), expected.help);
    EXPECT_EQ(login().autoLoginIcon.peek(), expected.icon);
    EXPECT_EQ(login().autoLoginManaged.peek(), expected.managed);
}

INSTANTIATE_TEST_SUITE_P(LoginController, Validations, ::testing::ValuesIn(validationCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

class AutoLogin : public LoginFixture {};

TEST_F(AutoLogin, AHiddenUserJoinsTheCandidatesOnceOverBackToBackValidations) {
    auto& accounts = load();
    platformNames("hal");
    // The load leaves the hidden user out of the candidates, so the first validation has to add
    // him. The later two must find him there; adding him again would make the count 3.
    validate();
    validate();
    validate();
    EXPECT_EQ(std::count(accounts.autoLoginUsers.peek().begin(), accounts.autoLoginUsers.peek().end(),
                         login().autoLoginUser.peek()),
              1);
    const auto hal = login().autoLoginUser.peek();
    ASSERT_TRUE(hal);
    EXPECT_TRUE(hal->enabled.peek());
    EXPECT_EQ(hal->displayName.peek(), "Hal Hidden");
    // He is appended after the candidates that the load listed.
    EXPECT_EQ(shortNames(accounts.autoLoginUsers.peek()).back(), "hal");
}

TEST_F(AutoLogin, ValidationsAskedForBeforeTheLoadRunOnceAfterIt) {
    login().validateAutoLogin();
    login().validateAutoLogin();
    login().validateAutoLogin();
    // Requests made before the load are kept as one flag, not counted, so three of them lead to a
    // single validation.
    EXPECT_TRUE(login().pendingAutoLoginValidation);
    EXPECT_FALSE(login().loaded);
    const int before = login().validationCount;
    load();
    // The load's own validations (the candidates' rebuild) fold into the waiting one.
    EXPECT_EQ(login().validationCount, before + 1);
    EXPECT_TRUE(login().loaded);
}

TEST_F(AutoLogin, WithNoValidationWaitingTheEndOfTheLoadRunsNone) {
    // Called directly instead of through load(), since a load asks for a validation itself. It
    // shows the two flags apart: accountsLoaded marks the end of the load, while loaded stays
    // false until a validation has run.
    login().accountsDidLoad(nullptr);
    scheduler.runUntilIdle();
    EXPECT_TRUE(login().accountsLoaded);
    EXPECT_EQ(login().validationCount, 0);
    EXPECT_FALSE(login().loaded);
}

TEST_F(AutoLogin, AProfileChangeBeforeTheFirstValidationOnlyStoresTheName) {
    // No accounts exist yet to match the name against, so it is stored and the lock marked without
    // a validation. The load's validation then finds Bea.
    login().setManagedAutoLogin(true, "bea");
    EXPECT_TRUE(login().autoLoginManaged.peek());
    EXPECT_EQ(login().managedAutoLoginUserName, "bea");
    EXPECT_EQ(login().validationCount, 0);
    load();
    EXPECT_EQ(shown(), "bea");
    EXPECT_FALSE(login().autoLoginEnabled.peek());
    EXPECT_TRUE(login().autoLoginManaged.peek());
}

TEST_F(AutoLogin, AProfileChangeAfterTheFirstValidationValidatesInATask) {
    load();
    validate();
    const int before = login().validationCount;
    // The name changes at once but the validation is queued, so the count moves only when the
    // scheduler runs.
    login().setManagedAutoLogin(true, "adam");
    EXPECT_EQ(login().validationCount, before) << "not in place";
    scheduler.runUntilIdle();
    EXPECT_EQ(login().validationCount, before + 1);
    EXPECT_EQ(shown(), "adam");

    // Ending the management drops the name even though one is passed. The platform names nobody in
    // this test, so the next validation shows off with the switch enabled again.
    login().setManagedAutoLogin(false, "adam");
    EXPECT_EQ(login().managedAutoLoginUserName, std::nullopt);
    scheduler.runUntilIdle();
    EXPECT_EQ(shown(), "off");
    EXPECT_TRUE(login().autoLoginEnabled.peek());
}

TEST_F(AutoLogin, TheSameUserAgainNotifiesNobody) {
    auto& accounts = load();
    platformNames("adam");
    validate();
    int notified = 0;
    auto subscription = login().autoLoginUser.subscribe([&] { ++notified; });
    const auto adam = AccountsCache::shared().user("adam");
    login().autoLoginUser.set(adam);
    // A different User object over the same record counts as the same user, so equality must not
    // rest on the pointer.
    login().autoLoginUser.set(std::make_shared<User>(adam->userRecord()));
    validate();
    EXPECT_EQ(notified, 0);
    // The guest is a real change. It proves that the subscription works and that the zero above is
    // no accident.
    login().autoLoginUser.set(accounts.guest.peek());
    EXPECT_EQ(notified, 1);
}

TEST_F(AutoLogin, DeletingTheAutomaticLoginUserClearsTheSetting) {
    load();
    // Set after the load's validation and not validated again, so the pane shows off throughout.
    // What the calls below change is the stored name.
    platformNames("adam");
    // Deleting somebody else must leave the setting alone.
    login().clearAutoLoginIfNeeded(AccountsCache::shared().user("bea"));
    EXPECT_EQ(platformName(), "adam");
    login().clearAutoLoginIfNeeded(AccountsCache::shared().user("adam"));
    EXPECT_EQ(platformName(), std::nullopt);
    // No validation here: the preference file's watcher runs one.
    EXPECT_EQ(shown(), "off");
}

TEST_F(AutoLogin, AnAccountWithoutAUserRecordClearsNothing) {
    load();
    platformNames("adam");
    // Neither a user without a record nor a group offers a user's short name to compare with adam,
    // so the setting stays.
    login().clearAutoLoginIfNeeded(std::make_shared<User>());
    login().clearAutoLoginIfNeeded(AccountsCache::shared().group("team"));
    EXPECT_EQ(platformName(), "adam");
}

// Nothing is loaded and the scheduler is not run, so these are the values a pane sees before the
// first lookup answers.
TEST_F(AutoLogin, RightAfterCreationNetworkUsersReadAllowedForAll) {
    auto& controller = login();
    EXPECT_TRUE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), LoginController::AllowedNetworkAccountType::all);
    EXPECT_FALSE(controller.showNetworkUserOptions.peek());
    EXPECT_TRUE(controller.autoLoginEnabled.peek());
    EXPECT_EQ(controller.autoLoginUser.peek(), nullptr);
}

TEST_F(AutoLogin, TheLoginPreferencesAreObtainedOnce) {
    const auto first = login().loginPrefs();
    ASSERT_TRUE(first);
    // The controller keeps the object it got first, so a later failure to provide one does not
    // matter.
    LoginPreferences::setUnavailableForTesting(true);
    EXPECT_EQ(login().loginPrefs(), first);
}

TEST_F(AutoLogin, WithoutLoginPreferencesThereIsNoUserAndNothingIsWritten) {
    platformNames("adam");
    // Must precede the first use, because preferences once obtained are kept. The name is stored
    // beforehand, straight through the preference store, so there is something that could be lost.
    LoginPreferences::setUnavailableForTesting(true);
    load();
    validate();
    EXPECT_EQ(shown(), "off");
    EXPECT_TRUE(log.contains(LogLevel::error, "The platform provides no login preferences"));
    login().setAutoLoginUser(nullptr);
    login().clearAutoLoginIfNeeded(AccountsCache::shared().user("adam"));
    // Read from the store itself, since platformName() goes through the login preferences that are
    // unavailable here. Adam still being there shows that neither call wrote anything.
    EXPECT_EQ(preferences::copyAppValue(LoginPreferences::userNameKey, LoginPreferences::domain),
              preferences::Value("adam"));
}

} // namespace
