// The network users' options sheet: the type picker, the list and its bar.

#include <gtest/gtest.h>

#include "platform/IdentityPicker.h"
#include "platform/sections/NetworkDirectorySection.h"
#include "views/NetworkAccountsView.h"
#include "views/ViewFixture.h"

using namespace pane;
using namespace pane::ui;
using pane::testing::MachineBuilder;
using pane::testing::ViewFixture;

namespace {

// Used for the directory's user and for the allowed account, so both refer to the same Ann.
constexpr const char* annGUID = "A1A1A1A1-0000-4000-8000-000000000001";

// Takes the place of the real identity picker for as long as it lives, and records each window it
// was asked to appear on. It never calls the completion, so the picker stays open and no account
// is added.
class CountingPicker final : public IdentityPicker::Presenter {
public:
    // Registers a plain pointer to itself, which is why the destructor has to take it out again.
    CountingPicker() { install(this); }
    ~CountingPicker() override { install(nullptr); }
    void present(IdentityPicker&, int windowNumber, std::function<void(int)> done) override {
        shownOn.push_back(windowNumber);
        done_ = std::move(done);
    }
    std::vector<int> shownOn;

private:
    std::function<void(int)> done_;
};

class NetworkAccountsSheet : public ViewFixture {
protected:
    // The base's accounts are built first; zoe, who answers the prompts, comes from there.
    void build(MachineBuilder& builder) override {
        ViewFixture::build(builder);
        builder.group("localaccounts", "Local Accounts", 61).group("netaccounts", "Network Accounts", 62);
    }
    LoginController& login() { return LoginController::shared(); }
    // Puts a connected directory on the machine before the pane is shown, so the first load
    // already finds it, then opens the options sheet with a tap.
    void open() {
        NetworkDirectorySection directory;
        directory.connected = true;
        directory.users = {{annGUID, "Ann Net", "ann"}};
        machine->setSection(directory);
        show();
        // The scheduler finishes the queued work first, then settle brings its results into the
        // view. The button cannot be looked up reliably before both, and the sheet needs the same
        // pair after the tap.
        scheduler.runUntilIdle();
        ui->settle();
        ui->tap(ui->pane().identified("network-users-options"));
        scheduler.runUntilIdle();
        ui->settle();
        ASSERT_TRUE(ui->sheetShown());
    }
    Found remove() { return ui->sheet().identified("network-accounts-remove"); }
    // A password field on screen is the sign that the authentication prompt is up.
    bool prompting() { return ui->screen().has(Role::secureField, "Password"); }

    // As a member it is installed before SetUp runs and removed after TearDown.
    CountingPicker picker;
};

TEST_F(NetworkAccountsSheet, anEmptyListShowsItsPlaceholderAndRemoveIsDisabled) {
    open();
    EXPECT_TRUE(ui->sheet().has(Role::text, "No Accounts")) << ui->outline();
    EXPECT_FALSE(remove().node().enabled);
    EXPECT_EQ(ui->sheet().identified("network-accounts-type").selectedOption(), "All network users");
}

TEST_F(NetworkAccountsSheet, selectingARowEnablesRemove) {
    open();
    // Set straight on the controller, which gives the list a row without going through the prompt
    // and the picker.
    login().allowedNetworkAccounts.set(
        {NetworkAccount{annGUID, "Ann Net", std::nullopt, NetworkAccountType::user}});
    ui->settle();
    const Found row(ui->sheet().identified("network-accounts-list").node().children.at(0));
    ui->tap(row);
    ui->settle();
    EXPECT_TRUE(remove().node().enabled);
    // Selecting a row must not close the sheet.
    EXPECT_EQ(view->showNetworkAccountsOptions.peek(), true);
}

TEST_F(NetworkAccountsSheet, theTypeAlreadyChosenAsksNothing) {
    open();
    ui->choose(ui->sheet().identified("network-accounts-type"), "All network users");
    ui->settle();
    EXPECT_FALSE(prompting());
}

TEST_F(NetworkAccountsSheet, aCancelledPromptChangesNothing) {
    open();
    // Setting up may already have written entries, so the count is compared with this one and not
    // with zero.
    const auto journalled = machine->journal().entries().size();
    ui->choose(ui->sheet().identified("network-accounts-type"), "Only these network users");
    ui->settle();
    ASSERT_TRUE(prompting()) << ui->outline();
    ui->tap("Cancel");
    scheduler.runUntilIdle();
    ui->settle();
    EXPECT_EQ(ui->sheet().identified("network-accounts-type").selectedOption(), "All network users");
    EXPECT_EQ(machine->journal().entries().size(), journalled);
    EXPECT_TRUE(picker.shownOn.empty());
}

TEST_F(NetworkAccountsSheet, addOpensThePickerOnTheSheetsWindowAfterAuthentication) {
    open();
    ui->tap(ui->sheet().identified("network-accounts-add"));
    ui->settle();
    // Adding asks for the password first; the picker must not appear until it has been given.
    EXPECT_TRUE(picker.shownOn.empty());
    answerPrompt("zoe", MachineBuilder::passwordFor("zoe"));
    scheduler.runUntilIdle();
    ui->settle();
    // The sheet's window, stored in the controller before the picker runs.
    const auto stored = login().window.lock();
    // The controller holds the window weakly, so lock() gives null if the window is gone or was
    // never stored.
    ASSERT_TRUE(stored);
    // Comparing whole vectors checks two things: the picker was shown exactly once, and on this
    // window.
    EXPECT_EQ(picker.shownOn, std::vector<int>{stored->windowNumber()});
}

} // namespace
