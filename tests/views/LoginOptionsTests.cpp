/*
 * Drives the login options pane and checks the result on screen, in the shared LoginController and
 * in what the platform has stored. A choice in the automatic-login picker shows at once, then has
 * to pass an authentication prompt; a user with a password also needs the password sheet, while
 * Off and the guest are applied right after the prompt. Cancelling at either step leaves the
 * platform's setting alone and the picker shows that setting again. The tests follow the same
 * order: show, choose, answer the prompt, fill in the sheet. Those for labels and network users
 * set the controller's flags directly and settle the view before reading it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/LoginPreferences.h"
#include "platform/Preferences.h"
#include "ui/JsonRenderer.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using pane::testing::ViewFixture;

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string, so a search for text in it simply finds nothing; check that the file exists where that
// matters.
std::string readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The lookup throws when it fails, and this turns that into false so it can be used in an
// expectation. Every std::exception counts as absent.
bool hasIdentified(const Scope& scope, const std::string& identifier) {
    try {
        scope.identified(identifier);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Adds the picker and the password sheet to the common view fixture. The picker is looked up in
// the current pane on every call, so the helpers see what is drawn now and not a node from before
// the last update.
class LoginOptions : public ViewFixture {
protected:
    LoginController& login() { return LoginController::shared(); }
    Found picker() { return ui->pane().identified("auto-login-picker"); }
    // The option the picker marks.
    std::string pickerShows() { return picker().selectedOption(); }
    void choose(const std::string& option) { ui->choose(picker(), option); }
    // The stored unix name, such as "adam" where the picker shows "Adam"; nullopt means that
    // automatic login is off.
    std::optional<std::string> platformName() {
        return LoginPreferences::sharedLoginPrefs()->automaticLoginUser();
    }
    // Maps the platform's path to its place on the test machine. The result is dereferenced
    // unchecked, so the path has to resolve; the file itself need not exist.
    std::filesystem::path passwordFile() { return *machine->resolve(LoginPreferences::passwordFile); }
    // Chooses a user, authenticates, and enters the user's password in the platform's sheet.
    void chooseWithSheet(const std::string& option, const std::string& password) {
        choose(option);
        answerPrompt("zoe", "zoe-pw");
        // sheetShown() is tested first so that sheet() is asked for only when there is one. A
        // failure leaves just this helper, and the calling test continues.
        ASSERT_TRUE(ui->sheetShown() && hasIdentified(ui->sheet(), "auto-login-sheet")) << ui->outline();
        ui->type("Password", password);
        ui->tap("OK");
    }
};

TEST_F(LoginOptions, ChoosingAUserShowsItAtOnceAndTheSheetTakesOnlyTheRightPassword) {
    show();
    EXPECT_EQ(pickerShows(), "Off");
    choose("Adam");
    // Nothing has been confirmed yet: the picker is ahead of the platform until the prompt and the
    // sheet are both done.
    EXPECT_EQ(pickerShows(), "Adam") << "shown while the authentication runs";
    answerPrompt("zoe", "zoe-pw");
    ASSERT_TRUE(view->showAutoLoginSheet.peek());
    ASSERT_TRUE(hasIdentified(ui->sheet(), "auto-login-sheet")) << ui->outline();

    ui->type("Password", "wrong");
    ui->tap("OK");
    // A wrong password keeps the sheet open with an error and writes nothing, so the same sheet
    // can take a second try below.
    EXPECT_TRUE(ui->sheet().hasId("auto-login-error")) << ui->outline();
    EXPECT_EQ(platformName(), std::nullopt);

    ui->type("Password", "adam-pw");
    ui->tap("OK");
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    EXPECT_FALSE(view->showAutoLoginSheet.peek());
    EXPECT_EQ(view->selectedAutoLoginUser.peek(), nullptr);
    EXPECT_EQ(pickerShows(), "Adam");
    EXPECT_EQ(platformName(), "adam");
    ASSERT_TRUE(std::filesystem::exists(passwordFile()));
    // Masking with perms::all leaves the nine read, write and execute bits, so the comparison
    // demands exactly 0600: the owner may read and write, and nobody else has access.
    EXPECT_EQ(std::filesystem::status(passwordFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_EQ(LoginPreferences::sharedLoginPrefs()->storedPassword()->reveal(), "adam-pw");

    // The password is kept nowhere else.
    const auto machineFile = folder.path() / "machine.json";
    machine->saveTo(machineFile);
    // Searches the drawn outline, its JSON, the log, the raw password file and the saved machine.
    // The raw file is included although storedPassword() can reveal the password, so the file must
    // not hold it as plain text.
    for (const auto& shown :
         {outline(*host), toJson(*host).dump(), log.joined(), readAll(passwordFile()), readAll(machineFile)})
        EXPECT_EQ(shown.find("adam-pw"), std::string::npos);
    EXPECT_EQ(machine->journal().last()->operation, "setAutomaticLoginUser");
    // The change is recorded under zoe, who authenticated, not under adam, whose login was chosen.
    EXPECT_EQ(machine->journal().last()->who, "zoe");
}

TEST_F(LoginOptions, CancellingThePromptPutsThePreviousChoiceBack) {
    show();
    choose("Bea");
    EXPECT_EQ(pickerShows(), "Bea");
    // No sheet is up at this point, so this is the prompt's own Cancel button.
    ui->tap("Cancel");
    ui->settle();
    EXPECT_EQ(pickerShows(), "Off");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(platformName(), std::nullopt);
}

TEST_F(LoginOptions, CancellingTheSheetLeavesThePlatformAndShowsItsChoiceAgain) {
    show();
    choose("Bea");
    answerPrompt("zoe", "zoe-pw");
    ASSERT_TRUE(hasIdentified(ui->sheet(), "auto-login-sheet"));
    // The right password is typed on purpose: without OK it must have no effect, neither on the
    // setting nor as a file.
    ui->type("Password", "bea-pw");
    ui->tap("Cancel");
    ui->settle();
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_EQ(pickerShows(), "Off");
    EXPECT_EQ(platformName(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(passwordFile()));
}

TEST_F(LoginOptions, AFailedPromptTakesBackOnlyTheOptimisticChoice) {
    show();
    choose("Bea");
    // Meanwhile the platform's setting changes and a validation shows it.
    preferences::setAppValue(LoginPreferences::userNameKey, preferences::Value("adam"),
                             LoginPreferences::domain);
    // Validation reads the platform again, so the picker goes from Off to Bea by the choice and
    // then to Adam. Cancelling afterwards must not put Off back, because Bea is no longer the
    // value being undone.
    login().validateAutoLogin();
    ui->settle();
    EXPECT_EQ(pickerShows(), "Adam");
    ui->tap("Cancel");
    ui->settle();
    EXPECT_EQ(pickerShows(), "Adam") << "the newer value stays";
}

TEST_F(LoginOptions, TheSameChoiceAsksNothing) {
    show();
    // Off is what the picker already shows, so there is nothing to apply. The same is tried with
    // Adam below, once that choice has been stored.
    choose("Off");
    EXPECT_FALSE(ui->sheetShown());
    chooseWithSheet("Adam", "adam-pw");
    choose("Adam");
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
}

TEST_F(LoginOptions, OffClearsTheSettingAndRemovesThePasswordWithoutASheet) {
    show();
    chooseWithSheet("Adam", "adam-pw");
    ASSERT_TRUE(std::filesystem::exists(passwordFile()));
    choose("Off");
    // Turning automatic login off still needs authentication; it is only the password sheet that
    // is skipped.
    answerPrompt("zoe", "zoe-pw");
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    EXPECT_EQ(pickerShows(), "Off");
    EXPECT_EQ(platformName(), std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(passwordFile()));
}

TEST_F(LoginOptions, TheGuestIsAppliedWithoutASheet) {
    show();
    chooseWithSheet("Adam", "adam-pw");
    choose("Guest User");
    answerPrompt("zoe", "zoe-pw");
    EXPECT_FALSE(ui->sheetShown()) << ui->outline();
    EXPECT_EQ(pickerShows(), "Guest User");
    // The picker's title is "Guest User" but the stored name is "Guest". Adam's password file has
    // to go as well, since it belongs to the setting just replaced.
    EXPECT_EQ(platformName(), "Guest");
    EXPECT_FALSE(std::filesystem::exists(passwordFile()));
}

TEST_F(LoginOptions, AChoiceThatCannotBeAppliedDoesNotStayOnScreen) {
    show();
    // Taken before the choice so that validations run while showing the pane do not count.
    const int before = login().validationCount;
    // A user model without a record: nothing can be written for it.
    view->pickAutoLoginUser(std::make_shared<User>());
    ui->settle();
    ASSERT_TRUE(login().autoLoginUser.peek()) << "shown while the prompt is up";
    answerPrompt("zoe", "zoe-pw");
    EXPECT_FALSE(ui->sheetShown());
    // Failing to apply the choice leads to exactly one new validation, and that is what clears the
    // choice shown in advance.
    EXPECT_EQ(login().validationCount, before + 1);
    EXPECT_EQ(login().autoLoginUser.peek(), nullptr);
    EXPECT_EQ(pickerShows(), "Off");
    EXPECT_EQ(platformName(), std::nullopt);
}

// One state of the controller's flags and the second line expected under the picker. The
// restriction view and the plain help line exclude each other in these cases.
struct LabelCase {
    std::string name;
    bool enabled;
    bool managed;
    std::optional<std::string> help;
    bool restriction; // the host's restriction view as the second line
    bool helpLine;    // the help as a plain second line
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the bytes of the struct.
void PrintTo(const LabelCase& testCase, std::ostream* out) {
    *out << testCase.name;
}

// Adds the parameter to the same fixture, so the label cases can use login(), picker() and the
// rest.
class LoginOptionsLabel : public LoginOptions, public ::testing::WithParamInterface<LabelCase> {};

TEST_P(LoginOptionsLabel, FollowsTheThreeCases) {
    show();
    const auto& param = GetParam();
    // Validation comes first, so that the values set below are the last ones written and it does
    // not replace them.
    login().validateAutoLogin();
    ui->settle();
    login().autoLoginEnabled.set(param.enabled);
    login().autoLoginManaged.set(param.managed);
    login().autoLoginHelp.set(param.help);
    login().autoLoginIcon.set(param.help ? std::optional<std::string>("warning-triangle-filled")
                                         : std::nullopt);
    ui->settle();
    EXPECT_EQ(picker().title(), "Automatically log in as");
    EXPECT_EQ(hasIdentified(ui->pane(), "auto-login-restriction"), param.restriction) << ui->outline();
    EXPECT_EQ(hasIdentified(ui->pane(), "auto-login-help"), param.helpLine) << ui->outline();
    EXPECT_EQ(picker().node().enabled, param.enabled);
    // Holds even without a help text of its own: UnmanagedWithoutHelp has no second line, yet the
    // disabled picker still explains itself.
    EXPECT_EQ(picker().help().empty(), param.enabled) << "the restriction help shows while it is disabled";
}

// Managed wins over help: with both, ManagedWithHelp shows the restriction view and no plain line.
// The names become part of the test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, LoginOptionsLabel,
    ::testing::Values(LabelCase{"EnabledIsOneLine", true, false, std::nullopt, false, false},
                      LabelCase{"ManagedWithoutHelp", false, true, std::nullopt, true, false},
                      LabelCase{"ManagedWithHelp", false, true, "Why not.", true, false},
                      LabelCase{"UnmanagedWithHelp", false, false, "Why not.", false, true},
                      LabelCase{"UnmanagedWithoutHelp", false, false, std::nullopt, false, false}),
    [](const auto& testInfo) { return testInfo.param.name; });

TEST_F(LoginOptions, RowsFollowTheirFlagsAndTheServerRowStays) {
    show();
    EXPECT_TRUE(ui->pane().hasId("auto-login"));
    EXPECT_FALSE(ui->pane().hasId("network-users"));
    EXPECT_TRUE(hasIdentified(ui->pane(), "network-account-server"));

    // This flag is on the accounts controller, while the one for network users is on the login
    // controller. The server row depends on neither.
    controller().showAutoLogin.set(false);
    login().showNetworkUserOptions.set(true);
    ui->settle();
    EXPECT_FALSE(ui->pane().hasId("auto-login"));
    EXPECT_TRUE(ui->pane().hasId("network-users"));
    EXPECT_TRUE(hasIdentified(ui->pane(), "network-account-server"));
}

TEST_F(LoginOptions, OptionsIsDisabledWhileNetworkUsersAreOffAndOpensWithoutAsking) {
    show();
    login().showNetworkUserOptions.set(true);
    login().allowNetworkUsersToLoginState.set(false);
    ui->settle();
    EXPECT_FALSE(ui->pane().identified("network-users-options").node().enabled);

    login().allowNetworkUsersToLoginState.set(true);
    ui->settle();
    ui->tap(ui->pane().identified("network-users-options"));
    // Opening the options is a plain change of view state, so the sheet is there right after the
    // tap, with no prompt to answer.
    EXPECT_TRUE(login().showNetAccounts);
    ASSERT_TRUE(ui->sheetShown());
    EXPECT_TRUE(hasIdentified(ui->sheet(), "network-accounts-sheet")) << ui->outline();
    ui->pressKey("return");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(view->showNetworkAccountsOptions.peek());
}

TEST_F(LoginOptions, ACancelledSwitchLeavesNetworkUsersAsTheyWere) {
    show();
    login().showNetworkUserOptions.set(true);
    login().allowNetworkUsersToLoginState.set(false);
    ui->settle();
    ui->toggle(ui->pane().identified("network-users-switch"));
    ASSERT_TRUE(ui->screen().has(Role::secureField, "Password")) << ui->outline();
    ui->tap("Cancel");
    ui->settle();
    // Both the model and the drawn switch are checked, as the switch could otherwise stay on after
    // a cancelled prompt.
    EXPECT_FALSE(login().allowNetworkUsersToLoginState.peek());
    EXPECT_FALSE(ui->pane().identified("network-users-switch").node().isOn);
}

} // namespace
