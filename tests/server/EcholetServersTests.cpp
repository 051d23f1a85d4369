// The local-network browser over the simulated service browser: the DHCP
// entry, found, resolved and gone services, the host-name choice, the order,
// the time-out and the search's starts and stops.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "server/EcholetServersController.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;

namespace {

using Service = DiscoverySection::Service;
using Bytes = DiscoverySection::Bytes;

// Copies the characters as they are, with no terminating zero added.
Bytes bytes(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// An address is either text or a raw block of bytes, so tests can also supply malformed blocks. By
// default the service is found as soon as the search runs, at 192.0.2.10.
Service service(const std::string& name,
                std::vector<std::variant<std::string, Bytes>> addresses = {"192.0.2.10"},
                double foundAfter = 0) {
    Service made;
    made.name = name;
    made.addresses = std::move(addresses);
    made.foundAfter = foundAfter;
    return made;
}

class EcholetServersTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetProcessStateForTesting();
        discovery.browser = DiscoverySection::Browser::simulated;
    }
    void TearDown() override {
        resetProcessStateForTesting();
        AccountAdministration::setMachine(nullptr);
    }
    // The machine with the discovery section as the test set it up.
    EcholetServersController& controller() {
        if (!machine) {
            machine =
                MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).discovery(discovery).build();
            AccountAdministration::setMachine(machine);
        }
        return EcholetServersController::shared();
    }
    // Replaces the whole lease with one that holds only option 95.
    void lease(Bytes option) { discovery.dhcp = DiscoverySection::Lease{{{95, std::move(option)}}}; }
    // Starts a search and lets everything due now run.
    void browse() {
        controller().startBrowsing();
        scheduler.runUntilIdle();
    }
    // Gives the shown names in list order. They change when a look-up finds a host name, whereas
    // ids() keeps returning the service names.
    std::vector<std::string> rows() {
        std::vector<std::string> texts;
        for (const auto& entry : controller().servers.peek())
            texts.push_back(entry->displayName.peek());
        return texts;
    }
    std::vector<std::string> ids() {
        std::vector<std::string> out;
        for (const auto& entry : controller().servers.peek())
            out.push_back(entry->id);
        return out;
    }
    // Starts over with a fresh process, for one case of a table.
    void freshProcess() {
        resetProcessStateForTesting();
        machine.reset();
    }

    TemporaryFolder folder;
    TestScheduler scheduler;
    DiscoverySection discovery;
    std::shared_ptr<Machine> machine;
};

// An absent `option` with `leased` true means a lease that lacks the option, while `leased` false
// means no lease at all. An absent `entry` means that no row is expected, which differs from a row
// with an empty name.
struct LeaseCase {
    std::string what;
    std::optional<Bytes> option; // none: a lease without option 95
    bool leased = true;
    std::optional<std::string> entry;
};

TEST_F(EcholetServersTest, TheDhcpEntryIsTheHostOfOption95) {
    const std::vector<LeaseCase> cases = {
        {"scheme, host, port and search base", bytes("ldap://dir.example.test:389/dc=example,dc=test"), true,
         "dir.example.test"},
        {"a bare host name", bytes("dir.example.test"), true, "dir.example.test"},
        {"only the first word", bytes("ldap://dir.example.test ldap://other.example.test"), true,
         "dir.example.test"},
        {"a leading blank", bytes(" ldap://dir.example.test"), true, ""},
        {"the scheme in capitals", bytes("LDAP://dir.example.test"), true, "LDAP"},
        {"an IPv6 literal", bytes("ldap://[2001:db8::1]:389"), true, "[2001"},
        {"an empty option", bytes(""), true, std::nullopt},
        {"bytes that are not UTF-8", Bytes{0x64, 0x69, 0xff, 0x72}, true, std::nullopt},
        {"no option 95", std::nullopt, true, std::nullopt},
        {"no lease", std::nullopt, false, std::nullopt},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        freshProcess();
        // The fresh process does not touch `discovery`, so the lease of the case before has to be
        // cleared by hand.
        discovery.dhcp.reset();
        if (example.leased)
            discovery.dhcp = DiscoverySection::Lease{};
        if (example.option)
            lease(*example.option);
        browse();
        EXPECT_EQ(controller().dhcpLDAPServerName(), example.entry);
        // Tests for presence, not for text: the leading-blank case has an empty name and still
        // takes this branch.
        if (example.entry) {
            EXPECT_EQ(ids(), std::vector<std::string>{*example.entry});
            EXPECT_EQ(rows(), std::vector<std::string>{*example.entry});
            EXPECT_EQ(controller().servers.peek().front()->netService, nullptr);
            EXPECT_TRUE(controller().nameToServer.empty()) << "the DHCP entry is never in the map";
        } else {
            EXPECT_TRUE(rows().empty());
        }
    }
}

TEST_F(EcholetServersTest, TheDhcpNameIsReadOnceForTheLifeOfTheController) {
    lease(bytes("ldap://first.example.test"));
    browse();
    controller().stopBrowsing();
    // The lease changes between two searches of the same controller. The second search lists the
    // DHCP entry again, but from the name kept since the first.
    machine->updateSection<DiscoverySection>([](DiscoverySection& s) {
        s.dhcp = DiscoverySection::Lease{{{95, bytes("second.example.test")}}};
    });
    browse();
    EXPECT_EQ(rows(), std::vector<std::string>{"first.example.test"});
}

// `hostNames` maps an address to the names its look-up returns, in order; an address without an
// entry has none.
struct HostNameCase {
    std::string what;
    std::vector<std::variant<std::string, Bytes>> addresses;
    std::map<std::string, std::vector<std::string>> hostNames;
    std::string shown;
};

TEST_F(EcholetServersTest, AResolvedServiceShowsTheHostNameTheRuleChooses) {
    const Bytes shortBlock{7, 2, 0, 0, 192, 0, 2};
    const Bytes eightBytes{8, 2, 1, 133, 192, 0, 2, 10};
    // Addresses are tried in order, leaving out loopback, IPv6 and short blocks, until one yields
    // a name. Among its names, those without a dot are skipped, a .local name is held until a
    // later one replaces it, and the first name outside .local ends the choice. So a.local,
    // dir.example.test, c.local gives dir.example.test, while a.local, b.local gives b.local. One
    // final dot is then removed, and without a usable name the service's own name stays.
    const std::vector<HostNameCase> cases = {
        {"names without a dot are passed over",
         {"192.0.2.10"},
         {{"192.0.2.10", {"dir", "dir.example.test"}}},
         "dir.example.test"},
        {"only names without a dot", {"192.0.2.10"}, {{"192.0.2.10", {"dir", "ldap"}}}, "Directory"},
        {"the last of the .local names", {"192.0.2.10"}, {{"192.0.2.10", {"a.local", "b.local"}}}, "b.local"},
        {"a name outside .local beats the .local ones before it",
         {"192.0.2.10"},
         {{"192.0.2.10", {"a.local", "dir.example.test", "c.local"}}},
         "dir.example.test"},
        {"and no later name replaces it",
         {"192.0.2.10"},
         {{"192.0.2.10", {"dir.example.test", "other.example.test"}}},
         "dir.example.test"},
        {"one final dot is dropped",
         {"192.0.2.10"},
         {{"192.0.2.10", {"dir.example.test."}}},
         "dir.example.test"},
        {"only one", {"192.0.2.10"}, {{"192.0.2.10", {"dir.example.test.."}}}, "dir.example.test."},
        {"no names", {"192.0.2.10"}, {}, "Directory"},
        {"the loopback address is never looked up",
         {"127.0.0.1", "192.0.2.11"},
         {{"127.0.0.1", {"localhost.example.test"}}, {"192.0.2.11", {"dir.example.test"}}},
         "dir.example.test"},
        {"an address without a dotted name lets the next one try",
         {"192.0.2.10", "192.0.2.11"},
         {{"192.0.2.10", {"dir"}}, {"192.0.2.11", {"dir.example.test"}}},
         "dir.example.test"},
        {"the first address with a name ends the look-up",
         {"192.0.2.10", "192.0.2.11"},
         {{"192.0.2.10", {"first.example.test"}}, {"192.0.2.11", {"second.example.test"}}},
         "first.example.test"},
        {"IPv6 addresses are not looked up",
         {"2001:db8::10"},
         {{"2001:db8::10", {"dir.example.test"}}},
         "Directory"},
        {"a short block is ignored",
         {shortBlock, "192.0.2.11"},
         {{"192.0.2.10", {"short.example.test"}}, {"192.0.2.11", {"dir.example.test"}}},
         "dir.example.test"},
        {"eight bytes of family 2 are enough",
         {eightBytes},
         {{"192.0.2.10", {"dir.example.test"}}},
         "dir.example.test"},
        {"no addresses", {}, {}, "Directory"},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.what);
        freshProcess();
        discovery.services = {service("Directory", example.addresses)};
        discovery.hostNames = example.hostNames;
        browse();
        EXPECT_EQ(rows(), std::vector<std::string>{example.shown});
        EXPECT_EQ(ids(), std::vector<std::string>{"Directory"}) << "the id stays the service's name";
    }
}

TEST_F(EcholetServersTest, AServiceFoundTwiceIsListedTwiceAndOnlyTheLaterOneIsUpdated) {
    // The first service is found at 0 seconds and never resolves; the second is found at 1 second
    // and does. Only the second address has a host name, so the row that changes shows which entry
    // was updated.
    discovery.services = {service("Directory", {"192.0.2.10"}), service("Directory", {"192.0.2.11"}, 1.0)};
    discovery.services[0].resolution = Service::Resolution::never;
    discovery.hostNames = {{"192.0.2.11", {"later.example.test"}}};
    browse();
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"Directory", "Directory"}));
    EXPECT_EQ(rows(), (std::vector<std::string>{"Directory", "later.example.test"}));
    // The map holds one entry per name, so the later service has replaced the earlier one there,
    // although both are in the list.
    EXPECT_EQ(controller().nameToServer.at("Directory"), controller().servers.peek()[1]);

    // The first one's time-out removes the first row of that name, and the name from the map.
    scheduler.advance(14.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(rows(), std::vector<std::string>{"later.example.test"});
    EXPECT_FALSE(controller().nameToServer.contains("Directory"));
}

TEST_F(EcholetServersTest, AResolutionSortsTheWholeListAndTheDhcpEntryTakesItsPlace) {
    lease(bytes("zeta.example.test"));
    discovery.services = {service("server10"), service("Server2"), service("alpha", {"192.0.2.12"}),
                          service("Same"), service("same")};
    // Only the third service resolves after 1 second and the rest after 2, so the order seen at 1
    // second comes from a single resolution.
    for (auto& each : discovery.services)
        each.resolvedAfter = 2.0;
    discovery.services[2].resolvedAfter = 1.0;
    discovery.hostNames = {{"192.0.2.12", {"beta.example.test"}}};
    browse();
    EXPECT_EQ(rows(),
              (std::vector<std::string>{"zeta.example.test", "server10", "Server2", "alpha", "Same", "same"}))
        << "the DHCP entry first, found services at the end";

    // "alpha" is now shown as beta.example.test and is sorted under that name. The sort also moves
    // rows that are still unresolved: Server2 comes before server10 because 2 is less than 10, and
    // Same stays ahead of same because that was their order before.
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"beta.example.test", "Same", "same", "Server2", "server10",
                                                "zeta.example.test"}))
        << "case ignored, digits by value, equal names in their order";
}

TEST_F(EcholetServersTest, AServiceNotResolvedWithinFifteenSecondsLeavesTheList) {
    discovery.services = {service("Slow"), service("Fails")};
    discovery.services[0].resolution = Service::Resolution::never;
    discovery.services[1].resolution = Service::Resolution::fails;
    discovery.services[1].resolvedAfter = 3.0;
    browse();
    scheduler.advance(3.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(rows(), std::vector<std::string>{"Slow"}) << "a failed resolution leaves at once";

    // 3 + 11.9 is 14.9 seconds, just inside the limit, so the row must still be there. The next
    // 0.1 brings the total to 15 and removes it.
    scheduler.advance(11.9);
    scheduler.runUntilIdle();
    EXPECT_EQ(rows(), std::vector<std::string>{"Slow"});
    scheduler.advance(0.1);
    scheduler.runUntilIdle();
    EXPECT_TRUE(rows().empty());
    EXPECT_TRUE(controller().nameToServer.empty());
}

TEST_F(EcholetServersTest, AGoneServiceLeavesTheListAndTheMap) {
    discovery.services = {service("Directory"), service("Other", {"192.0.2.11"})};
    // By then the service has long been resolved, so its removal comes from the browser's report
    // and not from the time-out.
    discovery.services[0].removedAfter = 4.0;
    browse();
    scheduler.advance(4.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(), std::vector<std::string>{"Other"});
    EXPECT_FALSE(controller().nameToServer.contains("Directory"));
}

TEST_F(EcholetServersTest, ARefusedSearchEndsBrowsingAndKeepsTheList) {
    lease(bytes("dir.example.test"));
    // The refusal stops only the network search; the DHCP entry does not depend on it and stays
    // listed.
    discovery.refusesSearch = true;
    browse();
    EXPECT_FALSE(controller().isBrowsing);
    EXPECT_EQ(rows(), std::vector<std::string>{"dir.example.test"});

    controller().stopBrowsing(); // nothing to stop
    machine->updateSection<DiscoverySection>([](DiscoverySection& s) {
        s.refusesSearch = false;
        s.services = {service("Directory")};
    });
    // This start is acted on because the refusal cleared isBrowsing; a start during a running
    // search would be ignored. It fills the list anew, so the DHCP entry appears once and not
    // twice.
    browse();
    EXPECT_TRUE(controller().isBrowsing) << "a later start searches again";
    EXPECT_EQ(rows(), (std::vector<std::string>{"dir.example.test", "Directory"}));
}

TEST_F(EcholetServersTest, AStartWhileBrowsingChangesNothing) {
    discovery.services = {service("Directory")};
    browse();
    // Counts from after the first search. A second start that emptied and refilled the list would
    // end with the same ids, so only the count can reveal it.
    NotificationCounter changes(controller().servers);
    browse();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(ids(), std::vector<std::string>{"Directory"});
}

TEST_F(EcholetServersTest, AStopEndsTheSearchAndEveryPendingResolution) {
    // Two things are pending at the stop: the first service's unfinished resolution, and a second
    // service due after 5 seconds.
    discovery.services = {service("Directory"), service("Late", {"192.0.2.11"}, 5.0)};
    discovery.services[0].resolution = Service::Resolution::never;
    browse();
    controller().stopBrowsing();
    EXPECT_FALSE(controller().isBrowsing);
    // Without a delegate the service has nobody to tell about its time-out, which is why its row
    // survives the wait below.
    EXPECT_EQ(controller().servers.peek().front()->netService->delegate(), nullptr);

    // Goes past both the 5 seconds of the late service and the 15 seconds of the time-out.
    scheduler.advance(20.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(), std::vector<std::string>{"Directory"})
        << "no later service, and the time-out no longer reaches the controller";
    EXPECT_TRUE(controller().nameToServer.contains("Directory"));
}

TEST_F(EcholetServersTest, ANewStartEmptiesTheListAndSearchesAgain) {
    lease(bytes("dir.example.test"));
    discovery.services = {service("Directory")};
    discovery.services[0].resolution = Service::Resolution::never;
    browse();
    controller().stopBrowsing();
    // Kept to check below that the map still holds this very entry, and not a new one of the same
    // name.
    const auto earlier = controller().nameToServer.at("Directory");

    machine->updateSection<DiscoverySection>([](DiscoverySection& s) { s.services = {service("Other")}; });
    controller().startBrowsing();
    // Checked before the scheduler runs: the start itself empties the list and adds the DHCP
    // entry, while found services arrive only with later tasks.
    EXPECT_EQ(rows(), std::vector<std::string>{"dir.example.test"}) << "emptied, the DHCP entry first";
    // List and map can differ after a restart: "Directory" has no row any more but can still be
    // found by name.
    EXPECT_EQ(controller().nameToServer.at("Directory"), earlier)
        << "the map keeps the earlier search's entries";
    scheduler.runUntilIdle();
    EXPECT_EQ(ids(), (std::vector<std::string>{"dir.example.test", "Other"}));
    EXPECT_TRUE(controller().isBrowsing);
}

TEST_F(EcholetServersTest, ALookUpThatEndsAfterTheStopStillNamesItsEntry) {
    discovery.services = {service("Directory")};
    discovery.hostNames = {{"192.0.2.10", {"dir.example.test"}}};
    // browse() would run everything at once. Single steps are needed to place the stop between the
    // resolution and its look-up.
    controller().startBrowsing();
    scheduler.runNext(); // found, resolving
    scheduler.runNext(); // resolved: the look-up is queued
    controller().stopBrowsing();
    // The stop does not cancel a look-up already queued, and it leaves the row in the list, so the
    // host name still has an entry to go to.
    scheduler.runUntilIdle();
    EXPECT_EQ(rows(), std::vector<std::string>{"dir.example.test"});
}

TEST_F(EcholetServersTest, AFoundServiceShowsAtTheEndUntilTheNextSort) {
    // "zeta" resolves at once and triggers the only sort. "alpha" is found a second later and
    // never resolves, so nothing sorts the list again and it stays last, although its name would
    // come first.
    discovery.services = {service("zeta"), service("alpha", {"192.0.2.11"}, 1.0)};
    discovery.services[1].resolution = Service::Resolution::never;
    discovery.hostNames = {{"192.0.2.10", {"zeta.example.test"}}};
    browse();
    scheduler.advance(1.0);
    scheduler.runUntilIdle();
    EXPECT_EQ(rows(), (std::vector<std::string>{"zeta.example.test", "alpha"}));
}

} // namespace
