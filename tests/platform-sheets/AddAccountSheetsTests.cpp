// The platform's add-user and add-group sheets over a window.

#include <gtest/gtest.h>

#include "foundation/Log.h"
#include "foundation/UUID.h"
#include "platform-sheets/AddAccountSheets.h"
#include "platform-sheets/CredentialPrompt.h"
#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryNotifier.h"
#include "platform/NotificationCenter.h"
#include "support/BlankView.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/TextRenderer.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// Drives the add-user and add-group sheets over a blank window and checks both what the user sees
// and what reaches the machine. Submitting goes through the field checks first, then to an
// administrator taken from the options, from the process or from a prompt, and then to the
// directory, which creates, saves and keeps a journal. The fixture collects progress and
// completion calls in one list, so their order can be compared. The sheet appears after the
// scheduler has run, which the present helper takes care of.
class AddSheets : public ::testing::Test {
protected:
    // The two users take the IDs 501 and 502, so a newly created one is expected to get 503.
    void SetUp() override {
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana", 501)
                      .user("cleo", "Cleo", 502)
                      .group("staff", "Staff", 20)
                      .group("admin", "Administrators", 80, {"ana"})
                      .loggedIn("ana")
                      .build();
        AccountAdministration::setMachine(machine);
        // The fixture's address identifies the observer, so TearDown can remove it. What arrives
        // is kept for the tests that expect an announcement.
        NotificationCenter::distributedCenter().addObserver(
            this, "com.velmora.UserWasAddedNotification",
            [this](const Notification& notification) { posted.push_back(notification); });
    }
    // The save hook is process-wide and refers to this fixture, so it has to be cleared before the
    // fixture goes. The same holds for the observer.
    void TearDown() override {
        Machine::setSaveHookForTesting(nullptr);
        NotificationCenter::distributedCenter().removeObserver(this);
        AccountAdministration::setMachine(nullptr);
    }

    // Records both callbacks in the order they arrive. std::to_string prints six decimals, hence
    // "progress 0.000000" in the expected lists.
    void presentUserSheet(AddUserOptions options = {}) {
        AddUserSheet::present(
            host.window(), std::move(options),
            [this](double value) { events.push_back("progress " + std::to_string(value)); },
            [this](bool success, UserRecordRef record) {
                events.push_back(success ? "success" : "failure");
                created = record;
            });
        scheduler.runUntilIdle();
    }
    // Leaves the account name alone: the sheet derives it from the full name, so "Dana Reyes"
    // gives "danareyes" unless a test types one by hand.
    void fill(const std::string& fullName, const std::string& password, const std::string& verify) {
        ui.type("Full Name", fullName);
        ui.type("Password", password);
        ui.type("Verify", verify);
    }
    std::string error() const { return ui.sheet().identified("add-account-error").title(); }
    // The field the error line concerns, as read out beside it.
    Role erroneousField() const {
        // Works in two steps: the error line's node names the identifier of the field it belongs
        // to, and the element with that identifier supplies the role.
        return ui.sheet().identified(ui.sheet().identified("add-account-error").node().errorField).role();
    }
    // With valid credentials in the options the sheet skips the prompt, so a test can go straight
    // from the button to the result.
    static AddUserOptions withAna() {
        AddUserOptions options;
        options.unlockUserName = "ana";
        options.unlockPassword = Secret("ana-pw");
        return options;
    }
    // A machine with a file whose every save fails until `failing` is cleared.
    void failSaves() {
        // The file is set and saved once before the hook is installed, so the state before the
        // failure is on disk. The hook's text is the one the error line is later expected to show.
        machine->setFile(folder / "machine.json");
        machine->save();
        Machine::setSaveHookForTesting([this](const std::filesystem::path&) {
            // The flag is read at each save, so clearing it lets the next attempt succeed with the
            // hook still in place.
            if (failing)
                throw std::runtime_error("disk full");
        });
    }
    bool failing = true;

    // Declared first, so it is destroyed after the machine and the window that work with it.
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    TestScheduler scheduler;
    CapturingLogSink log;
    // The driver and the prompt are built on this host, so the three have to stay in this order.
    // They are made with the fixture, before SetUp installs the machine.
    ViewHost host{std::make_shared<BlankView>()};
    TestDriver ui{host, scheduler};
    CredentialPrompt prompt{host.window()};
    std::vector<std::string> events;
    UserRecordRef created;
    std::vector<Notification> posted;
};
} // namespace

// A name has at most 32 characters, starts with a lower-case letter or an underscore, and goes on
// with lower-case letters, digits, dots, hyphens or underscores. Users and groups share one set of
// names, compared without regard to case, so "band" is taken by the group "Band".
TEST(AccountNameRules, LettersDigitsAndThreeMarksBeginningWithALetterOrUnderscore) {
    TemporaryFolder folder;
    // The builder accepts "Eve" and "Band" although the check would refuse such names. That is how
    // the machine gets names with capitals for the check to collide with.
    auto machine = std::shared_ptr<Machine>(MachineBuilder(folder / "root")
                                                .user("cleo", "Cleo", 502)
                                                .user("Eve", "Eve", 503)
                                                .group("staff", "Staff", 20)
                                                .group("Band", "Band", 700)
                                                .build());
    AccountAdministration::setMachine(machine);
    using Check = AccountAdministration::NameCheck;
    // The pair of 32 and 33 letters marks the length limit. "daña" fails because ñ is outside the
    // letters a to z.
    const std::vector<std::pair<std::string, Check>> cases{
        {"dana", Check::valid},
        {"_www2", Check::valid},
        {"d.r-e_1", Check::valid},
        {std::string(32, 'a'), Check::valid},
        {std::string(33, 'a'), Check::invalid},
        {"", Check::invalid},
        {"1dana", Check::invalid},
        {"-dana", Check::invalid},
        {".dana", Check::invalid},
        {"Dana", Check::invalid},
        {"da na", Check::invalid},
        {"dana/..", Check::invalid},
        {"daña", Check::invalid},
        {"cleo", Check::taken},
        {"staff", Check::taken},
        {"eve", Check::taken},  // the user "Eve"
        {"band", Check::taken}, // the group "Band"
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(AccountAdministration::checkNewAccountName(name), expected) << name;
    // There is no fixture here to take the machine away again.
    AccountAdministration::setMachine(nullptr);
}

// Spaces, punctuation and letters outside a to z are dropped, and so are digits before the first
// letter. "42 Chloé" loses the 42, the space and the é and becomes "chlo". The result is cut at 32
// characters, the limit of the name check, so a suggestion is never too long.
TEST(AccountNameRules, TheSuggestionKeepsLettersAndDigitsInLowerCase) {
    EXPECT_EQ(suggestedAccountName("Dana Reyes"), "danareyes");
    EXPECT_EQ(suggestedAccountName("  O'Neil 2nd "), "oneil2nd");
    EXPECT_EQ(suggestedAccountName("42 Chloé"), "chlo");
    EXPECT_EQ(suggestedAccountName(std::string(40, 'X')), std::string(32, 'x'));
    // Without a letter to begin with nothing can be suggested, and the user has to type a name.
    EXPECT_EQ(suggestedAccountName("123"), "");
}

TEST_F(AddSheets, WithoutOptionsTheSheetAsksForAnAdministratorThenCreatesTheUser) {
    presentUserSheet();
    fill("Dana Reyes", "dana-pw", "dana-pw");
    ui.toggle("Allow this user to administer this computer");
    ui.tap("Create User");
    // The prompt comes up over the open sheet. The outline is printed on a failure to show what
    // was on screen instead.
    ASSERT_TRUE(ui.screen().identified("credential-prompt").role() == Role::form) << ui.outline();
    EXPECT_TRUE(events.empty()) << "nothing starts before an administrator is known";

    // A wrong password: the prompt stays up for another try and nothing is made.
    ui.type("Password", "nope");
    ui.pressKey("return");
    EXPECT_EQ(ui.sheet().byId("credential-prompt-error").title(),
              "The administrator name or password is incorrect.");
    EXPECT_FALSE(machine->userByName("danareyes"));

    // Only the password is typed again, and the right one continues the same submission without
    // another tap on the button.
    ui.type("Password", "ana-pw");
    ui.pressKey("return");
    EXPECT_FALSE(ui.sheetShown());
    // There is a single progress entry although two passwords were tried: the refused one never
    // reached the creation.
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0.000000", "success"}));
    const auto dana = machine->userByName("danareyes");
    ASSERT_TRUE(dana);
    EXPECT_EQ(dana->uid, 503);
    // The home is stored as the machine sees it, while the folder itself is made below the
    // machine's root in the temporary folder.
    EXPECT_EQ(dana->home, "/Users/danareyes");
    EXPECT_TRUE(UUID::parse(dana->guid));
    // The stored value has the $ separators of a crypt hash and must not contain the password as
    // typed.
    EXPECT_NE(dana->passwordHash.find('$'), std::string::npos);
    EXPECT_EQ(dana->passwordHash.find("dana-pw"), std::string::npos);
    EXPECT_TRUE(machine->verifyPassword("danareyes", "dana-pw"));
    EXPECT_TRUE(machine->isAdministrator("danareyes"));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "root" / "Users" / "danareyes"));
    ASSERT_TRUE(created);
    EXPECT_EQ(created->userID(), 503);

    // The directory tells of it while a notifier watches the machine (here it did not).
    EXPECT_TRUE(posted.empty());
    // Neither the administrator's password nor the new user's may turn up in the log.
    EXPECT_EQ(log.joined().find("ana-pw"), std::string::npos);
    EXPECT_EQ(log.joined().find("dana-pw"), std::string::npos);
}

TEST_F(AddSheets, TheOptionsAdministratorIsUsedWithoutAPromptAndTheDirectoryAnnouncesTheUser) {
    // The notifier has to exist before the user is created, since it is what turns the machine's
    // change into the notification.
    DirectoryNotifier notifier(machine);
    AddUserOptions options;
    options.unlockUserName = "ana";
    options.unlockPassword = Secret("ana-pw");
    options.warnAboutAutoLogin = true;
    presentUserSheet(std::move(options));
    EXPECT_EQ(ui.sheet().identified("auto-login-warning").color(), Color::orange);
    // The whole window is rendered as text to make sure the password passed in the options is not
    // drawn anywhere.
    const auto drawn = outline(host);
    EXPECT_EQ(drawn.find("ana-pw"), std::string::npos);
    fill("Dana Reyes", "dana-pw", "dana-pw");
    ui.tap("Create User");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0.000000", "success"}));
    // The administrator switch was not touched, so the user is an ordinary one even though an
    // administrator created it.
    EXPECT_FALSE(machine->isAdministrator("danareyes"));
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::get<std::int64_t>(posted[0].userInfo->at("uid")), 503);
}

// These checks run before the creation starts, so there is neither progress nor completion, and
// the sheet stays open for another try.
TEST_F(AddSheets, RefusedNamesAndPasswordsShowAnErrorAndCreateNothing) {
    AddUserOptions options;
    options.unlockUserName = "ana";
    options.unlockPassword = Secret("ana-pw");
    presentUserSheet(std::move(options));
    // The suggested name is valid here, which leaves the differing passwords as the one thing to
    // complain about.
    fill("Dana Reyes", "one", "two");
    ui.tap("Create User");
    EXPECT_EQ(error(), "The password and its verification do not match.");
    EXPECT_EQ(erroneousField(), Role::secureField);
    // Both password fields have the same role, so the identifier is needed to tell that the error
    // belongs to the second.
    EXPECT_EQ(ui.sheet().identified("add-account-error").node().errorField, "verify");

    // The passwords now match, so the errors that follow come from the account name.
    ui.type("Verify", "one");
    for (const std::string name : {"Dana", "9lives", "da na"}) {
        ui.type("Account Name", name);
        ui.tap("Create User");
        // rfind with position 0 tests whether the message starts with this text, so the rest of
        // the wording can change.
        EXPECT_EQ(error().rfind("The account name may contain only lower-case letters", 0), 0u) << name;
        EXPECT_EQ(ui.sheet().identified("add-account-error").node().errorField, "account-name");
    }
    // One is a user and the other a group, and both block the name for a new user.
    for (const std::string name : {"cleo", "staff"}) {
        ui.type("Account Name", name);
        ui.tap("Create User");
        EXPECT_EQ(error(), "The name “" + name + "” is already used by another user or group.");
    }
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(machine->users().size(), 2u);

    // A name typed by hand is kept when the full name changes.
    ui.type("Account Name", "dr");
    ui.type("Full Name", "Dana Maria Reyes");
    EXPECT_EQ(ui.textField("Account Name").value(), "dr");
}

TEST_F(AddSheets, CancelCreatesNothingAndCompletesWithoutProgress) {
    presentUserSheet();
    fill("Dana Reyes", "dana-pw", "dana-pw");
    ui.tap("Cancel");
    EXPECT_FALSE(ui.sheetShown());
    // Cancelling still calls the completion, with failure, so the caller hears of the end either
    // way.
    EXPECT_EQ(events, std::vector<std::string>{"failure"});
    EXPECT_EQ(machine->users().size(), 2u);
}

TEST_F(AddSheets, TheGroupSheetTakesTheNextFreeGroupIDFrom501) {
    // ID 501 is taken by this group, so the next free one is 502. That a user already has 502 does
    // not matter, as group IDs are counted apart from user IDs.
    machine->addGroup(GroupData{"G-501", "band", "Band", 501, {}, {}});
    std::optional<bool> outcome;
    GroupRecordRef group;
    AddGroupSheet::present(
        host.window(), [this](double value) { events.push_back("progress " + std::to_string(value)); },
        [&](bool success, GroupRecordRef record) {
            outcome = success;
            group = record;
        });
    scheduler.runUntilIdle();
    ui.type("Full Name", "Choir");
    ui.tap("Create Group");
    ui.type("Password", "ana-pw");
    ui.pressKey("return");
    EXPECT_EQ(outcome, true);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->gid(), 502);
    EXPECT_EQ(group->realName(), "Choir");
    // The group's short name is derived from the full name, in lower case.
    EXPECT_EQ(group->name(), "choir");
    EXPECT_EQ(events, std::vector<std::string>{"progress 0.000000"});
}

// Unlike a refused name, this fails once the creation has begun. That is why a progress call comes
// before the failure, and why the journal has an entry with the password's own error code.
TEST_F(AddSheets, APasswordThatCannotBeHashedShowsAnErrorKeepsTheSheetOpenAndCreatesNothing) {
    presentUserSheet(withAna());
    const std::string tooLong(600, 'x'); // longer than crypt(3) takes
    fill("Dana Reyes", tooLong, tooLong);
    ui.tap("Create User");
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(error(), "The account could not be created.");
    EXPECT_EQ(events, (std::vector<std::string>{"progress 0.000000", "failure"}));
    EXPECT_FALSE(machine->userByName("danareyes"));
    EXPECT_FALSE(std::filesystem::exists(folder / "root" / "Users" / "danareyes"));
    EXPECT_EQ(machine->journal().last()->error->code, directory_status::passwordFailed);
}

// Creating an administrator touches the user, the admin group and the home folder. When the save
// fails, all three have to be back as they were, or a second try would run into leftovers of the
// first.
TEST_F(AddSheets, AFailedSaveTakesTheNewAdministratorBackAndTheSheetCanTryAgain) {
    failSaves();
    // Copied before the attempt, so that the whole member list can be compared afterwards.
    const auto administrators = machine->groupByName("admin")->members;
    presentUserSheet(withAna());
    fill("Dana Reyes", "dana-pw", "dana-pw");
    ui.toggle("Allow this user to administer this computer");
    ui.tap("Create User");
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(error(),
              "The change could not be saved: " + (folder / "machine.json").string() + ": disk full");
    EXPECT_FALSE(machine->userByName("danareyes"));
    EXPECT_FALSE(machine->isAdministrator("danareyes"));
    EXPECT_EQ(machine->groupByName("admin")->members, administrators);
    EXPECT_FALSE(std::filesystem::exists(folder / "root" / "Users" / "danareyes"));
    // The entry is a copy, so a later entry in the journal cannot change what is checked here. The
    // journal names the administrator who acted, not the new user.
    auto entry = *machine->journal().last();
    EXPECT_EQ(entry.who, "ana");
    EXPECT_EQ(entry.operation, "createUser");
    EXPECT_EQ(entry.target, "danareyes");
    EXPECT_EQ(entry.error->code, directory_status::saveFailed);

    failing = false;
    // The fields and the administrator are still in the sheet, so one more tap is enough.
    ui.tap("Create User");
    EXPECT_FALSE(ui.sheetShown());
    EXPECT_EQ(events,
              (std::vector<std::string>{"progress 0.000000", "failure", "progress 0.000000", "success"}));
    EXPECT_TRUE(machine->isAdministrator("danareyes"));
    // Loading the file again shows that the second attempt reached the disk and not just the
    // machine in memory.
    EXPECT_TRUE(Machine::load(machine->file())->isAdministrator("danareyes"));
    EXPECT_TRUE(machine->journal().last()->succeeded());
    EXPECT_EQ(log.joined().find("dana-pw"), std::string::npos);
}

TEST_F(AddSheets, AGroupThatCannotBeSavedShowsAnErrorAndIsNotKept) {
    failSaves();
    std::vector<bool> outcomes;
    // The group sheet also works without a progress callback, which is passed as an empty one
    // here.
    AddGroupSheet::present(host.window(), {},
                           [&](bool success, GroupRecordRef) { outcomes.push_back(success); });
    scheduler.runUntilIdle();
    ui.type("Full Name", "Choir");
    ui.tap("Create Group");
    ui.type("Password", "ana-pw");
    ui.pressKey("return");
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(error(),
              "The change could not be saved: " + (folder / "machine.json").string() + ": disk full");
    // The completion reports the failure once while the sheet stays open with the error.
    EXPECT_EQ(outcomes, std::vector<bool>{false});
    EXPECT_FALSE(machine->groupByName("choir"));
    EXPECT_EQ(machine->journal().last()->operation, "createGroup");
}

// An authorization held by the process is tried before anyone is asked. A valid one goes straight
// through, and one with a stale password falls back to the prompt just as a missing one does.
TEST_F(AddSheets, TheGroupSheetUsesTheAdministratorTheProcessHoldsAndAsksOnlyWithoutAValidOne) {
    struct Case {
        std::optional<std::string> heldPassword;
        bool prompts;
    };
    const std::vector<Case> cases{{"ana-pw", false}, {"stale", true}, {std::nullopt, true}};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        const auto& [heldPassword, prompts] = cases[index];
        // Drops the authorization of the case before, which would otherwise still be held in the
        // case that has none.
        AuthenticationConfiguration::resetSharedForTesting();
        if (heldPassword)
            AuthenticationConfiguration::shared().hold(std::make_shared<Authorization>(
                std::vector<std::string>{},
                std::map<std::string, std::vector<Secret>>{{"username", {Secret("ana")}},
                                                           {"password", {Secret(*heldPassword)}}}));
        std::optional<bool> outcome;
        AddGroupSheet::present(host.window(), {}, [&](bool success, GroupRecordRef) { outcome = success; });
        scheduler.runUntilIdle();
        // Each round needs a name of its own, because the groups made earlier stay on the machine.
        const std::string name = "group" + std::to_string(index);
        ui.type("Full Name", name);
        ui.tap("Create Group");
        EXPECT_EQ(ui.screen().has(Role::secureField, "Password"), prompts) << index << ui.outline();
        if (prompts) {
            ui.type("Password", "ana-pw");
            ui.pressKey("return");
        }
        EXPECT_FALSE(ui.sheetShown()) << index;
        EXPECT_EQ(outcome, true) << index;
        EXPECT_TRUE(machine->groupByName(name)) << index;
    }
}

TEST_F(AddSheets, AnEmptyRequiredFieldSaysWhyCreateUserIsDisabled) {
    presentUserSheet(withAna());
    // The line is not there at all when nothing is missing, and the lambda returns an empty string
    // for that.
    auto required = [this] {
        const auto line = ui.sheet().byIdIfAny("add-account-required");
        return line ? line->title() : std::string();
    };
    EXPECT_EQ(required(), "“Create User” needs a full name and an account name.");
    EXPECT_FALSE(ui.button("Create User").enabled());
    // The button's help repeats the line, so the reason can be read at the button as well.
    EXPECT_EQ(ui.button("Create User").help(), required());

    ui.type("Account Name", "dana");
    // The full name is not derived from the account name, so it is still missing.
    EXPECT_EQ(required(), "“Create User” needs a full name.");
    ui.type("Full Name", "Dana Reyes");
    EXPECT_EQ(required(), "");
    EXPECT_TRUE(ui.button("Create User").enabled());
    EXPECT_EQ(ui.button("Create User").help(), "");
    // An account name emptied by hand stays empty and is not filled from the full name again.
    ui.type("Account Name", "");
    EXPECT_EQ(required(), "“Create User” needs an account name.");
}

// Two empty passwords match, so the comparison with the verification would let them through. The
// button is enabled as well, because the required line covers only the two names.
TEST_F(AddSheets, AnEmptyPasswordIsRefusedWithALineOfItsOwn) {
    presentUserSheet(withAna());
    fill("Dana Reyes", "", "");
    ui.tap("Create User");
    ASSERT_TRUE(ui.sheetShown());
    EXPECT_EQ(ui.sheet().byId("add-account-error").title(),
              "Enter a password: a new user cannot have an empty password.");
    EXPECT_TRUE(events.empty());
    EXPECT_FALSE(machine->userByName("danareyes"));
}

// An error describes the values last submitted, so it no longer applies once one of them changes.
// The administrator switch counts as a field too.
TEST_F(AddSheets, TheErrorLineGoesWhenAnyFieldChanges) {
    presentUserSheet(withAna());
    const std::vector<std::function<void()>> changes{
        [this] { ui.type("Full Name", "Dana M Reyes"); },
        [this] { ui.type("Account Name", "dmr"); },
        [this] { ui.type("Password", "two"); },
        [this] { ui.type("Verify", "three"); },
        [this] { ui.toggle("Allow this user to administer this computer"); },
    };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        // Fills in differing passwords again in each round, which undoes the change before and
        // brings the error back.
        fill("Dana Reyes", "one", "two");
        ui.tap("Create User");
        ASSERT_TRUE(ui.sheet().hasId("add-account-error")) << i;
        changes[i]();
        EXPECT_FALSE(ui.sheet().hasId("add-account-error")) << "change " << i << "\n" << ui.outline();
    }
}

TEST_F(AddSheets, ANameThatDiffersFromAnotherOnlyInCapitalsIsRefused) {
    // The group and the user go straight into the machine, because the sheet would not accept
    // their capitals.
    machine->addGroup(GroupData{"G-700", "Band", "Band", 700, {}, {}});
    UserData eve;
    eve.guid = "U-503";
    eve.name = "Eve";
    eve.fullName = "Eve";
    eve.uid = 503;
    eve.home = "/Users/Eve";
    machine->addUser(eve);
    presentUserSheet(withAna());
    fill("Someone", "pw", "pw");
    for (const auto& [name, existing] :
         std::vector<std::pair<std::string, std::string>>{{"band", "Band"}, {"eve", "Eve"}}) {
        ui.type("Account Name", name);
        ui.tap("Create User");
        // The message names both spellings, since a user who typed "eve" would look in vain for an
        // account of that exact name.
        EXPECT_EQ(error(), "The name “" + name + "” differs only in capitals from “" + existing +
                               "”, the name of another user or group.");
    }
    EXPECT_TRUE(events.empty());

    // The write service refuses it too, whoever calls it.
    const auto authorization = DirectoryAdministration(machine).authorize("ana", Secret("ana-pw"));
    ASSERT_TRUE(authorization);
    NewUser user;
    user.name = "eve";
    user.fullName = "Eve Two";
    user.password = Secret("pw");
    // The first dereference takes the value out of the result and the second goes through the
    // pointer it holds. Nothing but the name stands in the way, so the refusal comes from the
    // service's own check.
    const auto refused = DirectoryAdministration(machine).createUser(**authorization, user);
    ASSERT_FALSE(refused);
    // The service has one code for both kinds of collision. The separate wording for capitals is
    // seen in the sheet.
    EXPECT_EQ(refused.error().code, directory_status::nameTaken);
}
