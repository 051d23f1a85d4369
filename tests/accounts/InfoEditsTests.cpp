// The name edits: the check when OK is pressed, the write, its undo, and the
// logged-in user's contact card.

#include <functional>

#include "accounts/ControllerFixture.h"
#include "platform/Contacts.h"
#include "platform/Workspace.h"

using namespace pane;
using namespace pane::testing;

namespace {

class InfoEdits : public ControllerFixture {
protected:
    // Adds a user and a group with empty names to the usual machine, for the cases where a record
    // has no old name to compare with or to restore.
    void build(MachineBuilder& builder) override {
        ControllerFixture::build(builder);
        builder.user("nameless", "", 504).group("blank", "", 601);
    }
    // Searches users before groups, so a short name found in both gives the user. A missing name
    // marks the test as failed but does not stop it, and the caller gets null.
    AccountRef account(const std::string& shortName) {
        auto& c = AccountsController::shared();
        for (const auto& u : c.users.peek())
            if (u->unixName() == shortName)
                return u;
        for (const auto& g : c.groups.peek())
            if (g->unixName() == shortName)
                return g;
        ADD_FAILURE() << "no account " << shortName;
        return nullptr;
    }
    // SetUp does not call this, so a test that writes has to call it first. The refusal test below
    // relies on having no authorization.
    void authorizeAs(const std::string& name) {
        AuthenticationConfiguration::shared().hold(
            std::make_shared<Authorization>(MachineBuilder::authorizationFor(name)));
    }
};

struct PreflightCase {
    std::string what;
    std::string account;
    std::string edited;
    AccountsController::InfoEditsCheck expected;
    std::optional<std::string> warning;
};

} // namespace

// An unchanged name counts as no edit, but a record without a name takes any text as an edit, even
// an empty one. For groups the reserved prefix is matched without regard to case and another
// group's short name is refused, while the group's own short name is allowed: "TEAM" passes for
// team and "staff" does not.
TEST_F(InfoEdits, TheCheckOnOkOverUsersAndGroups) {
    auto& c = load();
    const std::vector<PreflightCase> cases{
        {"a user's unchanged name", "adam", "Adam", {}, std::nullopt},
        {"a user's new name", "adam", "Adam Smith", {true, true, true}, std::nullopt},
        {"a user's empty name", "adam", "", {true, false, true}, "You did not enter a user name."},
        {"a user without a full name, its own text",
         "nameless",
         "",
         {true, false, true},
         "You did not enter a user name."},
        {"a user without a full name, any text", "nameless", "Nora", {true, true, true}, std::nullopt},
        {"a group's unchanged name", "team", "Team", {}, std::nullopt},
        {"a group's empty name", "team", "", {true, false, true}, "You did not enter a group name."},
        {"the reserved prefix in mixed case",
         "team",
         "Com.Velmora.Team",
         {true, false, true},
         "Name is not available."},
        {"its own short name in another case", "team", "TEAM", {true, true, true}, std::nullopt},
        {"another group's short name",
         "team",
         "staff",
         {true, false, true},
         "Name “staff” is not available."},
        {"a group without a real name", "blank", "Blank", {true, true, true}, std::nullopt},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.what);
        c.selectedAccount = account(test.account);
        // Lets work queued by the selection finish first, so that it cannot come after the text
        // and warning set below.
        scheduler.runUntilIdle();
        const bool group = test.account == "team" || test.account == "blank";
        auto& edited = group ? c.editedGroupName : c.editedUserName;
        auto& warning = group ? c.groupNameWarning : c.userNameWarning;
        edited.store(test.edited);
        // The old text shows that the check really writes the warning: an acceptable name must
        // clear it, not just leave it.
        warning = "stale";
        EXPECT_EQ(c.preflightInfoEdits(), test.expected);
        // Without edits the warning is not compared.
        if (test.expected.hasEdits) {
            EXPECT_EQ(warning.peek(), test.warning);
        }
        c.selectedAccount = nullptr;
    }
}

TEST_F(InfoEdits, WithoutASelectionNothingIsCheckedSavedOrUndone) {
    auto& c = load();
    EXPECT_EQ(c.preflightInfoEdits(), AccountsController::InfoEditsCheck{});
    EXPECT_FALSE(c.saveInfoEdits());
    EXPECT_FALSE(c.undoActionForInfoEdits());
    EXPECT_TRUE(
        log.contains("saveInfoEdits() is called when selected account is nil. This is a programming error."));
    EXPECT_TRUE(log.contains("AccountsController+InfoEdits.cpp"));
}

TEST_F(InfoEdits, SavingWritesTheRecordAndTheUndoPutsTheOldNameBack) {
    auto& c = load();
    authorizeAs("zoe");
    c.selectedAccount = account("adam");
    c.editedUserName = "Adam Smith";
    // The undo has to be made before saving, while the record still holds the old name it will put
    // back.
    const auto undo = c.undoActionForInfoEdits();
    ASSERT_TRUE(undo);
    EXPECT_TRUE(c.saveInfoEdits());
    EXPECT_EQ(machine->userByName("adam")->fullName, "Adam Smith");
    EXPECT_EQ(account("adam")->displayName.peek(), "Adam") << "the row follows the directory's notification";
    undo();
    EXPECT_EQ(machine->userByName("adam")->fullName, "Adam");

    c.selectedAccount = account("team");
    c.editedGroupName = "The Team";
    const auto undoGroup = c.undoActionForInfoEdits();
    EXPECT_TRUE(c.saveInfoEdits());
    EXPECT_EQ(machine->groupByName("team")->realName, "The Team");
    undoGroup();
    EXPECT_EQ(machine->groupByName("team")->realName, "Team");
    // Four entries, two saves and two undos, show that an undo is a journalled write like any
    // other.
    ASSERT_EQ(machine->journal().size(), 4u);
    EXPECT_EQ(machine->journal().last()->who, "zoe");
    EXPECT_TRUE(machine->journal().last()->succeeded());
}

// With an empty old name there is nothing to put back, so no undo is offered. The guest gets none
// either, and its name cannot be saved.
TEST_F(InfoEdits, NoUndoForARecordWithoutAName) {
    auto& c = load();
    c.selectedAccount = account("nameless");
    EXPECT_FALSE(c.undoActionForInfoEdits());
    c.selectedAccount = account("blank");
    EXPECT_FALSE(c.undoActionForInfoEdits());
    c.selectedAccount = c.guest.peek();
    EXPECT_FALSE(c.undoActionForInfoEdits());
    EXPECT_FALSE(c.saveInfoEdits());
}

// A refusal must be visible in three places: the false result, a failed journal entry and an error
// in the log. The record keeps its name.
TEST_F(InfoEdits, AWriteWithoutAnAdministratorIsRefusedJournalledAndLogged) {
    auto& c = load();
    c.selectedAccount = account("adam");
    c.editedUserName = "Adam Smith";
    EXPECT_FALSE(c.saveInfoEdits());
    EXPECT_EQ(machine->userByName("adam")->fullName, "Adam");
    ASSERT_TRUE(machine->journal().last());
    EXPECT_FALSE(machine->journal().last()->succeeded());
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not save the account's name"));
}

// The first call makes the card, using the login name "zoe" and not the full name "Zoe". The
// second finds that card and only opens its address again, so there are two opened addresses but
// one card.
TEST_F(InfoEdits, TheOwnContactCard) {
    auto& c = load();
    c.openContactCard();
    const auto card = contacts::meCard();
    ASSERT_TRUE(card) << "made from the login name";
    EXPECT_EQ(card->firstName, "zoe");
    ASSERT_EQ(workspace::openedURLs().size(), 1u);
    EXPECT_EQ(workspace::openedURLs()[0], "velmora-contacts://" + *card->uniqueId);

    c.openContactCard();
    EXPECT_EQ(workspace::openedURLs().size(), 2u);
    EXPECT_EQ(machine->section<ContactsSection>()->cards.size(), 1u) << "the own card is made once";
}

// Each section makes a different step fail: finding the address book, reading the id of the own
// card, and creating a new card. Each failure has its own log line, and the final check covers all
// three calls, since no address may be opened in any of them.
TEST_F(InfoEdits, AContactCardWithoutDatabaseOrUniqueIDOpensNothing) {
    auto& c = load();
    machine->setSection(ContactsSection{false, false, {}, std::nullopt});
    c.openContactCard();
    EXPECT_TRUE(log.contains("Could not find address book."));

    machine->setSection(ContactsSection{true, false, {{std::nullopt, "Zoe"}}, 0});
    c.openContactCard();
    EXPECT_TRUE(log.contains("My address book record doesn't have unique ID!"));

    machine->setSection(ContactsSection{true, true, {}, std::nullopt});
    c.openContactCard();
    EXPECT_TRUE(log.contains("Could not create new address book record."));
    EXPECT_TRUE(workspace::openedURLs().empty());
}

TEST_F(InfoEdits, TheHelpAnchorsByKind) {
    auto& c = load();
    EXPECT_EQ(c.infoHelpAnchor(account("adam")), "accounts-user");
    EXPECT_EQ(c.infoHelpAnchor(c.guest.peek()), "accounts-guest-user");
    EXPECT_EQ(c.infoHelpAnchor(account("team")), "accounts-group");
    // A user without a record is enough here, because the anchor depends on the kind set on the
    // next line.
    auto invalid = std::make_shared<User>(nullptr);
    invalid->setKind(Account::Kind::invalid);
    EXPECT_EQ(c.infoHelpAnchor(invalid), "");
    EXPECT_TRUE(log.contains("Invalid account type. This should never happen."));
}
