/*
 * Checks the configured-servers side of ServersController: how directory records become server
 * objects, an overall status, colour and description, and when the list is read again. A test
 * writes records into the machine's DirectoryBindingSection, then either passes them straight to
 * update() or starts updating and drains the scheduler so that the read completes.
 * SearchPolicyTrigger::searchPolicyChanged() asks for later reads, which also take effect only
 * once the scheduler runs. Results are looked at with peek() after that. The last test covers
 * opening the utility app through the same controller and scheduler.
 */
#include "ServersFixture.h"

#include <algorithm>

#include "platform/SearchPolicyTrigger.h"
#include "platform/sections/ApplicationsSection.h"
#include "platform/sections/OpenedApplicationsSection.h"

using namespace pane;
using namespace pane::testing;

namespace {

using Status = ServersController::Server::Status;
using Type = ServersController::Server::ServerType;

class ConfiguredServersTest : public ServersFixture {
protected:
    // Replaces the whole record list in the section and nothing more. The controller keeps its old
    // servers until a read or an update() follows.
    void configure(std::vector<ConfiguredServerData> servers) {
        binding([&](DirectoryBindingSection& s) { s.servers = std::move(servers); });
    }
    // Starting only queues the read, so the scheduler must be drained before the list can be
    // checked. Tests that need to act in the middle of a read call the two steps themselves.
    void startAndRead() {
        controller().startUpdating();
        scheduler.runUntilIdle();
    }
};

// Serves as input and expected output of one update. The description doubles as the failure label
// of the status and colour checks.
struct OverallCase {
    std::vector<ConfiguredServerData> records;
    Status status;
    ui::Color color;
    std::string description;
};

TEST_F(ConfiguredServersTest, TheOverallStatusColourAndTextFollowTheRecords) {
    // The third field of a record is its status: 1 gives available, 2 unavailable, and 0 or 7
    // unknown. Across several records unavailable outranks unknown, which outranks available: 1
    // with 0 is unknown and gray, while 2 with 0 is unavailable and red. A single record lends its
    // own name as the description, and two give "Multiple" whatever their statuses are.
    const std::vector<OverallCase> cases = {
        {{}, Status::none, ui::Color::clear, ""},
        {{{"127.0.0.1", 1, 1, true, ""}}, Status::available, ui::Color::green, "Local server"},
        {{{"a.test", 1, 1, true, ""}, {"b.test", 1, 2, true, ""}},
         Status::unavailable,
         ui::Color::red,
         "Multiple"},
        {{{"a.test", 1, 1, true, ""}, {"b.test", 1, 0, true, ""}},
         Status::unknown,
         ui::Color::gray,
         "Multiple"},
        {{{"a.test", 1, 2, true, ""}, {"b.test", 1, 0, true, ""}},
         Status::unavailable,
         ui::Color::red,
         "Multiple"},
        {{{"a.test", 1, 1, true, ""}, {"b.test", 1, 1, true, ""}},
         Status::available,
         ui::Color::green,
         "Multiple"},
        {{{"dir.test", 1, 7, true, ""}}, Status::unknown, ui::Color::gray, "dir.test"},
    };
    for (const auto& c : cases) {
        configure(c.records);
        // The records go directly into update(), so these cases depend on neither the trigger nor
        // the scheduler. The same controller serves all cases, so each update must fully replace
        // the result of the one before.
        controller().update(directory_binding::configuredServers(nullptr, true).value());
        EXPECT_EQ(controller().serverStatus.peek(), c.status) << c.description;
        EXPECT_EQ(controller().serverStatusColor.peek(), c.color) << c.description;
        EXPECT_EQ(controller().serverDescription.peek(), c.description);
        EXPECT_EQ(controller().servers.peek().size(), c.records.size());
    }
}

TEST_F(ConfiguredServersTest, TheLocalServerIsListedUnderItsLabel) {
    configure({{"127.0.0.1", 1, 1, true, ""}});
    startAndRead();
    ASSERT_EQ(controller().servers.peek().size(), 1u);
    const auto& server = *controller().servers.peek().front();
    EXPECT_EQ(server.name.peek(), "Local server");
    EXPECT_TRUE(server.isLocalServer);
    EXPECT_EQ(server.type(), Type::quorrel);
    EXPECT_EQ(server.typeDescription, "Quorrel");
    EXPECT_EQ(server.typeLabel.peek(), " (Quorrel)");
    EXPECT_EQ(server.statusColor.peek(), ui::Color::green);
    EXPECT_EQ(server.statusNativeColor, PlatformColor::systemGreen);
    EXPECT_EQ(server.statusDescription.peek(), "Normal");
    EXPECT_FALSE(controller().lookingForServers);
}

// Everything but boundToActiveDirectory is expected on the server object; that flag is expected on
// the controller.
struct ServerCase {
    ConfiguredServerData record;
    Type type;
    std::string typeLabel;
    bool boundToActiveDirectory;
    std::string statusText;
};

TEST_F(ConfiguredServersTest, EachServerGetsItsTypeAndStatusText) {
    // The status text has two independent parts: the word for the status, and ", missing policy"
    // when the record's fourth field is false. Status 5 without a policy therefore reads "Unknown,
    // missing policy". Record type 3 is labelled like type 2 but does not set the bound flag, so
    // the flag cannot be derived from the server's type.
    const std::vector<ServerCase> cases = {
        {{"dir.test", 1, 1, false, ""}, Type::quorrel, " (Quorrel)", false, "Normal, missing policy"},
        {{"dir.test", 1, 2, false, ""}, Type::quorrel, " (Quorrel)", false, "No response, missing policy"},
        {{"dir.test", 1, 2, true, ""}, Type::quorrel, " (Quorrel)", false, "No response"},
        {{"dir.test", 1, 0, true, ""}, Type::quorrel, " (Quorrel)", false, "Unknown"},
        {{"dir.test", 1, 5, false, ""}, Type::quorrel, " (Quorrel)", false, "Unknown, missing policy"},
        {{"CORP.TEST", 2, 1, true, ""}, Type::activeDirectory, " (Active Directory)", true, "Normal"},
        {{"odd.test", 3, 1, true, ""}, Type::activeDirectory, " (Active Directory)", false, "Normal"},
    };
    for (const auto& c : cases) {
        configure({c.record});
        controller().update(directory_binding::configuredServers(nullptr, true).value());
        const auto& server = *controller().servers.peek().front();
        EXPECT_EQ(server.type(), c.type) << c.statusText;
        EXPECT_EQ(server.typeLabel.peek(), c.typeLabel);
        EXPECT_EQ(controller().boundToActiveDirectory, c.boundToActiveDirectory) << c.record.type;
        EXPECT_EQ(server.statusDescription.peek(), c.statusText);
    }
}

TEST_F(ConfiguredServersTest, ServersAreTheSameServerByName) {
    ServersController::Server first, second;
    first.name = "dir.test";
    second.name = "dir.test";
    // The status now differs while the name is the same, so equality and hash must both ignore it.
    // Equal objects need equal hashes for unordered containers to work.
    second.status = Status::unavailable;
    EXPECT_TRUE(first == second);
    EXPECT_EQ(std::hash<ServersController::Server>{}(first), std::hash<ServersController::Server>{}(second));
    second.name = "other.test";
    EXPECT_FALSE(first == second);
}

TEST_F(ConfiguredServersTest, TheSourceNodeIsLearntOnceAndKept) {
    startAndRead();
    EXPECT_FALSE(controller().sourceNode.has_value()) << "none known: asked again next time";
    // The first read found no node and left the optional empty, so this refresh asks again and
    // keeps the answer.
    binding([](DirectoryBindingSection& s) { s.sourceNode = "/LDAPv3/dir.test"; });
    controller().refreshIfIdle();
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().sourceNode, "/LDAPv3/dir.test");
    // A node is already known by now, so this different value must not replace it.
    binding([](DirectoryBindingSection& s) { s.sourceNode = "/Local/Default"; });
    controller().refreshIfIdle();
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().sourceNode, "/LDAPv3/dir.test");
}

TEST_F(ConfiguredServersTest, AChangeDuringAReadIsDroppedAndTheNextOneReads) {
    configure({{"a.test", 1, 1, true, ""}});
    controller().startUpdating();
    SearchPolicyTrigger::searchPolicyChanged(); // told while the read is under way
    scheduler.runNext();                        // the read itself
    // Had the dropped change queued a read, draining the scheduler would run it now and list both
    // servers. One server in the list shows that it did not.
    configure({{"a.test", 1, 1, true, ""}, {"b.test", 1, 1, true, ""}});
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().servers.peek().size(), 1u) << "the change during the read started no second read";
    EXPECT_FALSE(controller().lookingForServers);

    SearchPolicyTrigger::searchPolicyChanged();
    scheduler.runUntilIdle();
    EXPECT_EQ(controller().servers.peek().size(), 2u) << "the next change after the read reads again";
}

TEST_F(ConfiguredServersTest, AFailedReadLogsAndTheNextChangeReadsAgain) {
    configure({{"a.test", 1, 1, true, ""}});
    startAndRead();
    // Only the fetch fails from here on; the record for a.test stays in the section.
    binding([](DirectoryBindingSection& s) { s.configuredServersError = 5; });
    SearchPolicyTrigger::searchPolicyChanged();
    scheduler.runUntilIdle();
    EXPECT_TRUE(logs.contains(LogLevel::info,
                              "Could not fetch servers: The directory-binding service is not available."));
    // A named copy is needed because the iterator found below points into it.
    const auto records = logs.records();
    const auto logged = std::find_if(records.begin(), records.end(), [](const LogRecord& record) {
        return record.message.starts_with("Could not fetch servers");
    });
    ASSERT_NE(logged, records.end());
    EXPECT_NE(logged->function.find("lookForServers"), std::string::npos) << logged->function;
    EXPECT_EQ(controller().servers.peek().size(), 1u) << "the last list stays";
    EXPECT_FALSE(controller().lookingForServers);
    // With the error gone and the records cleared, a successful read yields an empty list. That
    // tells it apart from the kept list of one server.
    binding([](DirectoryBindingSection& s) {
        s.configuredServersError.reset();
        s.servers.clear();
    });
    SearchPolicyTrigger::searchPolicyChanged();
    scheduler.runUntilIdle();
    EXPECT_TRUE(controller().servers.peek().empty());
    EXPECT_EQ(controller().serverStatus.peek(), Status::none);
}

TEST_F(ConfiguredServersTest, StartingTwiceKeepsOneTrigger) {
    controller().startUpdating();
    controller().startUpdating();
    // Both starts are counted, yet they share one live trigger; a second one would make each
    // policy change arrive twice.
    EXPECT_EQ(SearchPolicyTrigger::liveCount(), 1);
    EXPECT_EQ(controller().updateStarts(), 2);
    scheduler.runUntilIdle();
    controller().startUpdating();
    EXPECT_TRUE(controller().lookingForServers) << "the first read ended, so the third start reads";
    // Lets the third start's read finish before the fixture is torn down.
    scheduler.runUntilIdle();
}

TEST_F(ConfiguredServersTest, EveryReadMakesNewServerObjectsAndTellsTheList) {
    configure({{"a.test", 1, 1, true, ""}});
    startAndRead();
    // Created after the first read, so the single notification it counts belongs to the second
    // read.
    NotificationCounter list(controller().servers);
    // Keeps hold of the earlier entry, to compare it with the one that the next read puts in its
    // place.
    const auto before = controller().servers.peek().front();
    binding([](DirectoryBindingSection& s) { s.servers.front().status = 2; });
    SearchPolicyTrigger::searchPolicyChanged();
    scheduler.runUntilIdle();
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(*controller().servers.peek().front(), *before) << "the same server by name";
    EXPECT_EQ(controller().servers.peek().front()->status.peek(), Status::unavailable);
}

TEST_F(ConfiguredServersTest, TheUtilityOpensWhenInstalledAndIsLoggedWhenMissing) {
    controller().launchQuorrelUtility();
    scheduler.runUntilIdle();
    EXPECT_TRUE(logs.contains(LogLevel::error, "Could not find Quorrel Utility app."));

    // The first launch ran without this application entry and could only log. Adding the entry
    // lets the second launch find the path by its identifier, with no restart of the controller.
    ApplicationsSection workspace;
    workspace.applications.push_back(
        {"com.velmora.QuorrelUtility", "/Applications/Utilities/Quorrel Utility.app"});
    machine->setSection(workspace);
    controller().launchQuorrelUtility();
    scheduler.runUntilIdle();
    // Exactly one path is expected, so the earlier failed launch must not have opened anything.
    EXPECT_EQ(machine->section<OpenedApplicationsSection>()->opened,
              std::vector<std::string>{"/Applications/Utilities/Quorrel Utility.app"});
    EXPECT_FALSE(logs.contains("Could not launch"));
}

} // namespace
