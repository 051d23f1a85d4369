// The identity picker sheet: what it offers, OK with the picked identities in
// its order, and Cancel.

#include <gtest/gtest.h>

#include "foundation/TestScheduler.h"
#include "platform-sheets/IdentityPickerSheet.h"
#include "platform/AccountAdministration.h"
#include "platform/sections/NetworkDirectorySection.h"
#include "support/TestSupport.h"
#include "ui/Elements.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

namespace pane::testing {
namespace {

// The window's own content is empty, so the identities and buttons the tests find come from the
// sheet.
class BlankView final : public ui::View {
public:
    ui::Element body() override { return ui::Form({}); }
};

// The machine has one local administrator and a connected directory with two users and a group, so
// each kind of identity the picker could offer is present and leaving one out can be noticed.
class IdentityPickerSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        MachineBuilder builder(folder.path());
        builder.admin("zoe", "Zoe Admin", 501);
        machine = builder.build();
        NetworkDirectorySection directory;
        directory.connected = true;
        directory.users = {{"A1A1A1A1-0000-4000-8000-000000000001", "Ann Net", "ann"},
                           {"B2B2B2B2-0000-4000-8000-000000000002", "Ben Net", "ben"}};
        directory.groups = {{"C3C3C3C3-0000-4000-8000-000000000003", "Crew", "crew"}};
        machine->setSection(directory);
        AccountAdministration::setMachine(machine);
        // The host and its driver are made here rather than as plain members, after the machine
        // they run against has been installed.
        host = std::make_unique<ui::ViewHost>(std::make_shared<BlankView>());
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
        picker.setAllowsMultipleSelection(true);
        picker.setShowsGroups(false);
        picker.setShowsLocalIdentities(false);
    }
    void TearDown() override { AccountAdministration::setMachine(nullptr); }
    // Returns with the sheet still open. The callback fills response later, once a test has tapped
    // a button and run the scheduler.
    void run() {
        picker.runModalForWindow(*host->window(), [this](int answer) { response = answer; });
        ui->settle();
    }

    TestScheduler scheduler;
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
    IdentityPickerSheet::Presenter presenter;
    IdentityPicker picker;
    // Stays -1 until the picker answers.
    int response = -1;
};

TEST_F(IdentityPickerSheetTest, offersNetworkUsersOnlyAndAnswersOKWithThePickedInTheirOrder) {
    run();
    ASSERT_TRUE(ui->sheetShown());
    // Crew exists in the directory, so its absence here comes from setShowsGroups(false).
    EXPECT_FALSE(ui->sheet().hasId("identity-crew"));
    // Ben is ticked before Ann, yet Ann comes first in the result: the order is the picker's own
    // and not that of the clicks.
    ui->toggle(ui->sheet().identified("identity-ben"));
    ui->toggle(ui->sheet().identified("identity-ann"));
    ui->tap("OK");
    scheduler.runUntilIdle();
    EXPECT_EQ(response, IdentityPicker::ok);
    ASSERT_EQ(picker.identities().size(), 2u);
    EXPECT_EQ(picker.identities()[0].fullName, "Ann Net");
    EXPECT_EQ(picker.identities()[1].fullName, "Ben Net");
}

TEST_F(IdentityPickerSheetTest, cancelAnswersCancelWithNothingPicked) {
    run();
    // An identity is ticked first, so the empty result shows that Cancel drops a choice already
    // made.
    ui->toggle(ui->sheet().identified("identity-ann"));
    ui->tap("Cancel");
    scheduler.runUntilIdle();
    EXPECT_EQ(response, IdentityPicker::cancel);
    EXPECT_TRUE(picker.identities().empty());
}

} // namespace
} // namespace pane::testing
