// The root view: its sections, the rows, the detail sheet and the pane's alerts.

#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using namespace pane::testing;

namespace {
// Two users and no group, which is the case where the users section loses its header and takes the
// combined add row as its footer.
class NoGroups : public ViewFixture {
protected:
    void build(MachineBuilder& builder) override {
        builder.admin("zoe", "Zoe Admin", 501).user("adam", "Adam", 502).loggedIn("zoe");
    }
};

// One group and no user added by the builder. The group still makes the users section keep its
// header.
class NoUsers : public ViewFixture {
protected:
    void build(MachineBuilder& builder) override { builder.group("team", "Team", 600, {"a", "b"}); }
};

// What the users section holds after its rows, as the ids of its last children.
std::vector<std::string> sectionTail(const NodeRef& section) {
    std::vector<std::string> ids;
    // rfind with position 0 can match at the start alone, so this is a test for the prefix "add-".
    // The matches are collected in order from all the children, and rows of accounts drop out
    // through their ids.
    for (const auto& child : section->children)
        if (child->id.rfind("add-", 0) == 0)
            ids.push_back(child->id);
    return ids;
}
} // namespace

TEST_F(ViewFixture, WithGroupsTheUsersHaveAHeaderAndTheAddRowsEndEachSection) {
    show();
    const auto users = ui->section("Users");
    EXPECT_EQ(rowNames("users"), (std::vector<std::string>{"Zoe Admin", "Adam", "Bea", "Guest User"}));
    // Comparing the whole vector also shows that there is exactly one add row, so a stray combined
    // row or group row in this section would fail here.
    EXPECT_EQ(sectionTail(users.ref()), std::vector<std::string>{"add-user-row"});
    EXPECT_TRUE(users.node().footer.empty());
    // The header keeps its key and its translator comment on the node, apart from the text that is
    // displayed, and both are checked.
    EXPECT_EQ(users.node().header.front()->key, "Users");
    EXPECT_EQ(users.node().header.front()->comment, "Section title.");

    const auto groups = ui->section("Groups");
    EXPECT_EQ(rowNames("groups"), std::vector<std::string>{"Team"});
    EXPECT_EQ(sectionTail(groups.ref()), std::vector<std::string>{"add-group-row"});
    const auto inGroups = ui->screen().within(groups);
    EXPECT_TRUE(inGroups.has(Role::button, "Add Group…"));
    EXPECT_FALSE(inGroups.has(Role::button, "Add User…"));
    // The baseline alignment belongs to the row that holds the button, not to the button: the
    // button reports an empty value and the row, on the next line, the real one.
    EXPECT_EQ(ui->screen().within(users).button("Add User…").layout("alignment"), "");
    EXPECT_EQ(ui->pane().withinId("users").byId("add-user-row").layout("alignment"), "firstTextBaseline");
}

TEST_F(NoGroups, WithoutGroupsTheCombinedAddRowIsTheUsersFooter) {
    show();
    EXPECT_FALSE(ui->screen().has(Role::section, "Users"));
    EXPECT_FALSE(ui->screen().has(Role::section, "Groups"));
    // Without a header there is no title to find the section by, so it is looked up by its id.
    const auto users = ui->pane().byId("users").ref();
    ASSERT_TRUE(users);
    EXPECT_TRUE(users->header.empty());
    EXPECT_TRUE(sectionTail(users).empty());
    ASSERT_EQ(users->footer.size(), 1u);
    EXPECT_EQ(users->footer.front()->id, "add-accounts-row");
    EXPECT_EQ(users->footer.front()->layout.at("alignment"), "firstTextBaseline");
    // "Add Group…" comes first, then "Add User…".
    const auto footer = Scope({users->footer.front()}).all(Role::button);
    // Must be an ASSERT: the lines below index the vector, and reading past its end would be
    // undefined behaviour.
    ASSERT_EQ(footer.size(), 2u);
    EXPECT_EQ(footer[0].title(), "Add Group…");
    EXPECT_EQ(footer[1].title(), "Add User…");
}

TEST_F(NoGroups, TheFirstGroupMovesTheAddRowAndTheLastOneMovesItBack) {
    show();
    auto& accounts = controller();
    // The lambda is called on the spot and returns filled-in data, so the fields not named here
    // keep their defaults. The group is put straight into the controller's list further down and
    // is not added to the machine.
    const auto team = std::make_shared<Group>(GroupRecord::make(machine, [&] {
        GroupData data;
        data.guid = "GROUP-TEAM";
        data.name = "team";
        data.realName = "Team";
        data.gid = 600;
        return data;
    }()));
    team->setKind(Account::Kind::group);
    team->id.set("GROUP-TEAM");
    team->displayName.set("Team");
    accounts.groups.set({team});
    // The list was set directly from the test, so the view has to be rebuilt before the tree is
    // read; settle() lets that happen.
    ui->settle();
    EXPECT_TRUE(ui->screen().has(Role::section, "Users"));
    EXPECT_EQ(rowNames("groups"), std::vector<std::string>{"Team"});
    EXPECT_TRUE(ui->pane().byId("users").node().footer.empty());
    EXPECT_TRUE(ui->pane().withinId("users").hasId("add-user-row"));

    // An empty list must undo each effect of the first group: the header goes, the groups section
    // goes, and the add row returns from the section's children to its footer.
    accounts.groups.set({});
    ui->settle();
    EXPECT_FALSE(ui->screen().has(Role::section, "Users"));
    EXPECT_FALSE(ui->pane().hasId("groups"));
    EXPECT_FALSE(ui->pane().withinId("users").hasId("add-user-row"));
    EXPECT_EQ(ui->pane().byId("users").node().footer.front()->id, "add-accounts-row");
}

TEST_F(NoUsers, AnEmptyUserListStillOffersTheAddRow) {
    show();
    // The list is emptied directly, so the outcome does not depend on which users the fixture has
    // put into the controller.
    controller().users.set({});
    ui->settle();
    EXPECT_TRUE(rowNames("users").empty());
    EXPECT_TRUE(ui->screen().within(ui->section("Users")).has(Role::button, "Add User…"));
}

TEST_F(ViewFixture, TheInfoButtonOpensTheDetailSheetAndClosingItClearsTheSelection) {
    show();
    // Index 1 is the second row of the fixture's order, Zoe Admin, Adam, Bea, Guest User. The
    // assertion that follows stops the test if that order changes.
    const auto adam = controller().users.peek()[1];
    ASSERT_EQ(adam->displayName.peek(), "Adam");
    const auto row = ui->pane().withinId("users").byId(*adam->id.peek()).ref();
    ASSERT_TRUE(row);
    // The search is limited to Adam's row, since other rows have an Info button as well.
    ASSERT_TRUE(ui->tap(Scope({row}).find(Role::button, "Info")));
    ASSERT_TRUE(ui->sheetShown());
    EXPECT_EQ(ui->sheet().textField("User name").value(), "Adam");
    EXPECT_TRUE(sameAccount(controller().selectedAccount.peek().get(), adam.get()));

    ui->tap("Cancel");
    EXPECT_FALSE(ui->sheetShown());
    // The selection is what keeps the sheet open, so closing has to clear it. The part below
    // relies on this by opening the sheet again just through setting the selection.
    EXPECT_FALSE(controller().selectedAccount.peek());

    // Selecting from elsewhere opens it too; OK closes it.
    controller().selectedAccount.set(controller().groups.peek()[0]);
    ui->settle();
    EXPECT_EQ(ui->sheet().textField("Group name").value(), "Team");
    ui->pressKey("return");
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_FALSE(controller().selectedAccount.peek());
}

TEST_F(ViewFixture, AdvancedOptionsAskForAnAdministratorAndOpenTheSheetOfTheAccountsKind) {
    show();
    const auto adam = controller().users.peek()[1];
    const auto row = ui->pane().withinId("users").byId(*adam->id.peek());
    ASSERT_TRUE(ui->tap(ui->contextMenu(row).button("Advanced Options…")));
    // Zoe, the administrator, answers the prompt, while the account being edited is Adam's. The
    // sheet comes up after the prompt has been accepted.
    answerPrompt("zoe", "zoe-pw");
    ASSERT_TRUE(ui->sheetShown()) << ui->outline();
    EXPECT_EQ(ui->sheet().identified("user-advanced-options").role(), Role::form);
    // The shared controller must hold the account of the row that was clicked, not that of the
    // administrator who authenticated.
    EXPECT_TRUE(sameAccount(AccountAdvancedController::shared().account.get(), adam.get()));
    ui->tap("OK");
    answerPrompt("zoe", "zoe-pw"); // saving asks again
    EXPECT_FALSE(view->showUserAdvancedView.peek());

    const auto team = controller().groups.peek()[0];
    const auto groupRow = ui->pane().withinId("groups").byId(*team->id.peek());
    ASSERT_TRUE(ui->tap(ui->contextMenu(groupRow).button("Advanced Options…")));
    answerPrompt("zoe", "wrong");
    ASSERT_TRUE(ui->sheet().hasId("credential-prompt-error")) << "the prompt stays for another try";
    // The prompt is itself shown as a sheet, so it has to be cancelled before sheetShown() can
    // tell whether the options sheet was opened.
    ui->tap("Cancel");
    EXPECT_FALSE(ui->sheetShown()) << "a cancelled authentication opens nothing";
    EXPECT_FALSE(view->showGroupAdvancedView.peek());
}

TEST_F(ViewFixture, ARowBeingDeletedShowsASpinnerInPlaceOfItsActions) {
    show();
    const auto bea = controller().users.peek()[2];
    bea->pendingDeletion.set(true);
    ui->settle();
    // The scope is taken after settle(), so it sees the row as rebuilt with the pending flag: the
    // spinner is there and the Info button is gone.
    const auto row = ui->pane().withinId("users").withinId(*bea->id.peek());
    EXPECT_TRUE(row.identified("deletion-progress").role() == Role::progress);
    EXPECT_FALSE(row.has(Role::button, "Info"));
}

TEST_F(ViewFixture, TheDeleteErrorAlertNamesTheAccountAndClosingItClearsTheFlag) {
    show();
    auto& accounts = controller();
    // Raising the flag rebuilds the message from the failure the controller holds.
    accounts.failedToDeleteAccount.set(accounts.users.peek()[1]);
    accounts.showDeleteAccountError.set(true);
    ui->settle();
    ASSERT_TRUE(ui->alertShown());
    EXPECT_EQ(ui->alert().title(), "Unable to delete the user account Adam");
    EXPECT_EQ(ui->alert().message(), "An error occurred while deleting this user. (Permission denied.)");
    EXPECT_EQ(ui->alert().buttons(), std::vector<std::string>{"OK"});
    ui->pressAlertButton("OK");
    EXPECT_FALSE(ui->alertShown());
    // OK has to lower the flag in the controller as well as hide the alert, because the same flag
    // is raised again below for the second case.
    EXPECT_FALSE(accounts.showDeleteAccountError.peek());

    // Nobody to name: the title ends after "account ", the message is the general one.
    accounts.failedToDeleteAccount.set(nullptr);
    accounts.showDeleteAccountError.set(true);
    ui->settle();
    EXPECT_EQ(ui->alert().title(), "Unable to delete the user account ");
    EXPECT_EQ(ui->alert().message(), "An error occurred while deleting this user.");
}

TEST_F(ViewFixture, TheLogOutErrorShowsItsCodeOnceAndClosingItResetsTheCode) {
    show();
    auto& mobile = controller().mobileSettings;
    // A code other than 0 is what brings up the alert; 0 means there is no error to show.
    mobile.logoutError.set(-1);
    ui->settle();
    ASSERT_TRUE(ui->alertShown());
    EXPECT_EQ(ui->alert().title(),
              "Could not log out (error: -1). Please log out manually for the change to take effect.");
    EXPECT_EQ(ui->alert().message(), "");
    ui->pressAlertButton("OK");
    // Going back to 0 makes the later -1 a change of value again, from 0 to -1, and so the same
    // error can be shown a second time.
    EXPECT_EQ(mobile.logoutError.peek(), 0);
    ui->settle();
    EXPECT_FALSE(ui->alertShown());

    mobile.logoutError.set(-1);
    ui->settle();
    EXPECT_TRUE(ui->alertShown()) << "a code stored again shows again";
}

TEST_F(ViewFixture, TheFirstRootViewMakesTheControllersWithTheAccountsControllerFirst) {
    // Checked before show(), so that the controllers found afterwards must have been made by
    // showing the root view and not left over from elsewhere.
    ASSERT_FALSE(AccountsController::hasShared());
    ASSERT_FALSE(LoginController::hasShared());
    show();
    // The accounts controller records at its creation whether a login controller was already
    // there. False, together with the login controller existing below, proves the order in which
    // they were made.
    EXPECT_FALSE(controller().loginControllerExistedAtCreation);
    EXPECT_TRUE(AccountAdvancedController::hasShared());
    EXPECT_TRUE(LoginController::hasShared());
    EXPECT_TRUE(ServersController::hasShared());
    EXPECT_TRUE(PreferencesController::hasShared());
    EXPECT_TRUE(ManagedPreferencesController::hasShared());
    // Compares addresses, not values: view and controller must share one model, or additions
    // counted through the view would not be seen by the controller.
    EXPECT_EQ(&view->pendingTransaction, &controller().pendingTransaction);
}

TEST_F(ViewFixture, ShowingTheLoginOptionsStartsTheServerUpdatingOnceAndHelpOpensThePanesTopic) {
    show();
    EXPECT_EQ(ServersController::shared().updateStarts(), 1);
    // Emptying the users forces the view to be rebuilt, and the number of starts has to stay at 1.
    controller().users.set({});
    ui->settle();
    EXPECT_EQ(ServersController::shared().updateStarts(), 1) << "a re-render is no new showing";

    ASSERT_TRUE(ui->tap(ui->screen().all(Role::helpButton).at(0)));
    // The whole list is compared, so a single tap must open the topic exactly once.
    EXPECT_EQ(help_viewer::openedAnchors(), std::vector<std::string>{AccountsView::helpAnchor});
}

TEST_F(ViewFixture, TheHelpButtonShowsThePanesHelpPageInTheWindowUntilDone) {
    show();
    ASSERT_TRUE(ui->tap(ui->screen().all(Role::helpButton).at(0)));
    ASSERT_TRUE(ui->sheetShown());
    const auto page = ui->sheet().withinId("help-page");
    EXPECT_TRUE(page.has(Role::section, "Accounts")) << ui->outline();
    // rfind from position 0 returns 0 just when the text begins with the phrase, so the rest of
    // the help page can be reworded freely.
    EXPECT_EQ(page.byId("help-text").title().rfind("Here you add, change and remove the users and groups", 0),
              0u);
    ASSERT_TRUE(ui->tap("Done"));
    EXPECT_FALSE(ui->sheetShown());
    EXPECT_TRUE(ui->pane().has(Role::section, "Users"));
}
