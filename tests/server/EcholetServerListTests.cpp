// The local-network list sheet: what it shows while the search runs, and
// what "Select" and "Cancel" hand back.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "server/EcholetServerList.h"
#include "support/TestSupport.h"
#include "ui/TestDriver.h"
#include "ui/ViewHost.h"

using namespace pane;
using namespace pane::testing;

namespace {

// Sets the name and a single address; timing and resolution keep the defaults of the section's
// type.
DiscoverySection::Service service(const std::string& name, const std::string& address) {
    DiscoverySection::Service made;
    made.name = name;
    made.addresses = {address};
    return made;
}

class EcholetServerListTest : public ::testing::Test {
protected:
    // The controller is shared by the whole process, so each test first clears what an earlier one
    // left in it. The simulated browser makes the results come from the section's data.
    void SetUp() override {
        resetProcessStateForTesting();
        discovery.browser = DiscoverySection::Browser::simulated;
    }
    // The driver was built on the host, so it goes first and the host second. The view in the host
    // also refers to the shared controller, so both go before the process state is reset.
    void TearDown() override {
        ui.reset();
        host.reset();
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // Opens the list as the add-server sheet does: the search first.
    void open() {
        // The machine is built from `discovery` here, so a test fills in its services, lease and
        // host names before it calls open().
        machine =
            MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).discovery(discovery).build();
        AccountAdministration::setMachine(machine);
        controller().startBrowsing();
        presented = true;
        auto view = std::make_shared<EcholetServerList>(controller(), ui::bind(presented), ui::bind(domain));
        host = std::make_unique<ui::ViewHost>(view);
        ui = std::make_unique<ui::TestDriver>(*host, scheduler);
    }
    EcholetServersController& controller() { return EcholetServersController::shared(); }
    // Takes the first text of each row, from top to bottom, so a test can check wording and order
    // together.
    std::vector<std::string> rowTexts() {
        std::vector<std::string> texts;
        for (const auto& row : ui->byId("echolet-server-list").node().children)
            texts.push_back(ui::Found(row).texts().front());
        return texts;
    }
    // The list's row of an entry (the row carries its entry's id, as its text does).
    ui::Found row(const std::string& id) {
        for (const auto& row : ui->byId("echolet-server-list").node().children)
            if (row->id == id)
                return ui::Found(row);
        throw ui::NotFound("no row " + id);
    }

    TemporaryFolder folder;
    TestScheduler scheduler;
    DiscoverySection discovery;
    std::shared_ptr<Machine> machine;
    // The sheet holds bindings to these two values. They are declared before the host and so
    // outlive it.
    Observed<bool> presented{false};
    // Starts with a typed address, so a test can tell an untouched field from an overwritten one.
    Observed<std::string> domain{"typed.example.test"};
    std::unique_ptr<ui::ViewHost> host;
    std::unique_ptr<ui::TestDriver> ui;
};

TEST_F(EcholetServerListTest, WithNothingFoundThePlaceholderShowsAndSelectIsDisabled) {
    open();
    const auto placeholder = ui->byId("no-echolet-servers");
    EXPECT_EQ(placeholder.title(), "No Echolet Servers");
    EXPECT_EQ(placeholder.color(), ui::Color::secondary);
    EXPECT_TRUE(ui->screen().hasId("echolet-servers-progress"));
    EXPECT_FALSE(ui->byId("echolet-servers-select").enabled());
    EXPECT_TRUE(ui->byId("echolet-servers-cancel").enabled());
    EXPECT_FALSE(ui->tap(placeholder)) << "the placeholder is no entry to choose";
}

TEST_F(EcholetServerListTest, RowsShowTheEntriesAsTheyAreFoundAndNamed) {
    discovery.dhcp = DiscoverySection::Lease{{{95, {'z', '.', 't', 'e', 's', 't'}}}};
    discovery.services = {service("Directory %@ {0}", "192.0.2.11"), service("Named", "192.0.2.10")};
    discovery.hostNames = {{"192.0.2.10", {"dir.example.test"}}};
    open();
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"dir.example.test", "Directory %@ {0}", "z.test"}))
        << "names shown as they are, in the sorted order";
    EXPECT_TRUE(ui->screen().hasId("echolet-servers-progress")) << "the spinner keeps spinning";
}

TEST_F(EcholetServerListTest, SelectWritesTheEntrysIdClosesTheSheetAndStopsTheSearch) {
    discovery.services = {service("Directory", "192.0.2.10")};
    discovery.hostNames = {{"192.0.2.10", {"dir.example.test"}}};
    open();
    // Tapping only marks the row. The bound address changes when the select button is tapped.
    ASSERT_TRUE(ui->tap(row("Directory")));
    EXPECT_TRUE(row("Directory").node().selected);
    ASSERT_TRUE(ui->tap(ui->byId("echolet-servers-select")));
    EXPECT_EQ(domain.peek(), "Directory") << "the service's name, not the row's host name";
    EXPECT_FALSE(presented.peek());
    EXPECT_FALSE(controller().isBrowsing);
}

TEST_F(EcholetServerListTest, CancelLeavesTheAddressClosesTheSheetAndStopsTheSearch) {
    discovery.services = {service("Directory", "192.0.2.10")};
    open();
    // A row is chosen first, to show that Cancel discards a choice already made.
    ASSERT_TRUE(ui->tap(row("Directory")));
    const auto cancel = ui->byId("echolet-servers-cancel");
    EXPECT_EQ(cancel.buttonRole(), ui::ButtonRole::cancel);
    ASSERT_TRUE(ui->tap(cancel));
    EXPECT_EQ(domain.peek(), "typed.example.test");
    EXPECT_FALSE(presented.peek());
    EXPECT_FALSE(controller().isBrowsing);
}

TEST_F(EcholetServerListTest, AServiceFoundTwiceShowsTwoRowsAndEitherSelectsItsName) {
    discovery.services = {service("Directory", "192.0.2.10"), service("Directory", "192.0.2.11")};
    discovery.hostNames = {{"192.0.2.11", {"second.example.test"}}};
    open();
    // Both rows carry the id "Directory", so row() could reach only the first. The second is
    // tapped by its position in the list.
    const auto rows = ui->byId("echolet-server-list").node().children;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"Directory", "second.example.test"}));
    ASSERT_TRUE(ui->tap(ui::Found(rows[1])));
    ASSERT_TRUE(ui->tap(ui->byId("echolet-servers-select")));
    EXPECT_EQ(domain.peek(), "Directory");
}

TEST_F(EcholetServerListTest, AnEmptyDhcpNameIsAnEntryThatWritesTheEmptyText) {
    // The name ends at the first blank, and here the blank is the first byte. The name is empty
    // but present, so it still gets a row.
    discovery.dhcp = DiscoverySection::Lease{{{95, {' ', 'x'}}}};
    open();
    const auto rows = ui->byId("echolet-server-list").node().children;
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_TRUE(ui->tap(ui::Found(rows[0])));
    ASSERT_TRUE(ui->tap(ui->byId("echolet-servers-select")));
    // The typed address has been overwritten, so an empty id counts as a real choice and not as no
    // choice.
    EXPECT_EQ(domain.peek(), "");
}

} // namespace
