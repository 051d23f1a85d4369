// The stand-ins the mobile-account request uses: machine-wide dictionaries of
// preferences, the inter-application event service, and the workspace's mount
// notifications.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/InterApplicationEvents.h"
#include "platform/MachinePreferences.h"
#include "platform/MountedVolumes.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/WindowServer.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;
namespace events = pane::inter_application_events;

namespace {

constexpr const char* loginWindow = "com.velmora.vestrane";

// Installs a machine where ann is logged in and has the one session, 501. The services under test
// find it through AccountAdministration, so a test that swaps the machine has to install the new
// one there too.
class MobileAccountServices : public ::testing::Test {
protected:
    void SetUp() override {
        MachineBuilder builder(folder.path());
        builder.user("ann", "Ann", 501).loggedIn("ann").sessions({501});
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override {
        // Handlers capture locals of the test that set them, so none may remain once it is over.
        events::setSentHandler({});
        AccountAdministration::setMachine(nullptr);
    }
    // Presets the status each step of sending an event will answer: making the descriptor, making
    // the event, sending it. Zero lets the step succeed. Events already recorded in the section
    // are left alone.
    void setStatuses(std::int16_t descriptor, std::int16_t event, std::int16_t send) {
        machine->updateSection<InterApplicationEventsSection>([&](InterApplicationEventsSection& s) {
            s.descriptorStatus = descriptor;
            s.eventStatus = event;
            s.sendStatus = send;
        });
    }
    // A machine that has no such section yet counts as having sent nothing.
    std::vector<InterApplicationEventsSection::SentEvent> sent() const {
        const auto section = machine->section<InterApplicationEventsSection>();
        return section ? section->sent : std::vector<InterApplicationEventsSection::SentEvent>{};
    }

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

TEST_F(MobileAccountServices, MachineDictionariesKeepTheTypesOfTheirValues) {
    // The values are chosen to be easily confused: true, the text "true" and the number 1 must
    // come back as three different types, and an empty object must not vanish.
    const nlohmann::json dictionary = {
        {"flag", true},       {"text", "true"},          {"number", 1},
        {"list", {1, "two"}}, {"inner", {{"a", false}}}, {"empty", nlohmann::json::object()}};
    ASSERT_TRUE(UserUtilities::setMachineDictionary(dictionary, "entries", loginWindow));
    EXPECT_TRUE(UserUtilities::setMachinePreferencesForDomain(loginWindow));
    EXPECT_TRUE(preferences::synchronizeAnyUserCurrentHost(loginWindow));
    // Written through UserUtilities and read back through preferences, so both must use the same
    // store.
    const auto stored = preferences::copyValueAnyUserCurrentHost("entries", loginWindow);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, dictionary);
    EXPECT_TRUE((*stored)["flag"].is_boolean());
    EXPECT_TRUE((*stored)["text"].is_string());
    EXPECT_TRUE((*stored)["list"].is_array());
    EXPECT_TRUE((*stored)["inner"].is_object());
    // The login window's domain is its file under the machine's root.
    const auto file = nlohmann::json::parse(
        pane::testing::readFile(folder.path() / "Library/Preferences/com.velmora.vestrane.plist"));
    // The file is read directly, past the preference functions, to show that the value really
    // reached the disk.
    EXPECT_EQ(file["entries"], dictionary);
}

TEST_F(MobileAccountServices, OnlyAnObjectIsAMachineDictionary) {
    ASSERT_TRUE(UserUtilities::setMachineDictionary({{"kept", 1}}, "entries", loginWindow));
    // A list, a text and a boolean are each refused, and the dictionary stored before must stay as
    // it was after every attempt.
    for (const auto& value : {nlohmann::json::array({1, 2}), nlohmann::json("text"), nlohmann::json(true)}) {
        EXPECT_FALSE(UserUtilities::setMachineDictionary(value, "entries", loginWindow)) << value.dump();
        EXPECT_EQ(preferences::copyValueAnyUserCurrentHost("entries", loginWindow),
                  nlohmann::json({{"kept", 1}}));
    }
}

TEST_F(MobileAccountServices, WithoutAMachineNothingIsSynchronized) {
    // Both calls have to report failure when no machine is installed, not reach through a null
    // pointer.
    AccountAdministration::setMachine(nullptr);
    EXPECT_FALSE(preferences::synchronizeAnyUserCurrentHost(loginWindow));
    EXPECT_FALSE(UserUtilities::setMachinePreferencesForDomain(loginWindow));
}

TEST_F(MobileAccountServices, ASentEventIsRecordedJournalledAndHandedToTheHostButLogsNobodyOut) {
    std::vector<std::string> told;
    events::setSentHandler(
        [&](const events::SentEvent& e) { told.push_back(e.eventClass + "/" + e.eventID); });
    auto target =
        events::createDescriptor(events::processSerialNumberType, events::processSerialNumber(0, 1));
    ASSERT_TRUE(target);
    // The two numbers take four bytes each, highest byte first, so 0 and 1 become seven zeros and
    // a one.
    EXPECT_EQ(target->data, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 0, 0, 1}));
    auto event =
        events::createEvent("aevt", "rlgo", *target, events::autoGenerateReturnID, events::anyTransactionID);
    ASSERT_TRUE(event);
    // An empty result means success, as with the setters elsewhere; a failure carries a code.
    EXPECT_FALSE(events::send(*event, events::SendMode::noReply, events::defaultTimeout));
    // The last two values are the 0 and 1 that the target was made from.
    EXPECT_EQ(sent(),
              (std::vector<InterApplicationEventsSection::SentEvent>{{"aevt", "rlgo", "psn ", 0, 1}}));
    EXPECT_EQ(told, std::vector<std::string>{"aevt/rlgo"});
    EXPECT_EQ(machine->journal().last()->operation, "sendEvent");
    // Ann's session is still listed: sending the event records it and tells the handler, but ends
    // no session.
    EXPECT_EQ(window_server::copySessionList()->size(), 1u);

    // The record survives a save and a load.
    const auto reloaded = Machine::fromJson(machine->toJson(), "machine.json", folder.path());
    ASSERT_TRUE(reloaded->section<InterApplicationEventsSection>());
    EXPECT_EQ(reloaded->section<InterApplicationEventsSection>()->sent, sent());
}

TEST_F(MobileAccountServices, EachStepAnswersTheStatusATestGaveIt) {
    // Each block makes one step fail and sets the other two to zero, so the code that comes back
    // can only stem from that step.
    setStatuses(-1, 0, 0);
    const auto descriptor =
        events::createDescriptor(events::processSerialNumberType, events::processSerialNumber(0, 1));
    ASSERT_FALSE(descriptor);
    EXPECT_EQ(descriptor.error().code, -1);

    setStatuses(0, -2, 0);
    // Built directly instead of through createDescriptor, so that only the making of the event is
    // under test.
    const events::Descriptor target{events::processSerialNumberType, events::processSerialNumber(0, 1)};
    const auto event = events::createEvent("aevt", "rlgo", target, events::autoGenerateReturnID, 0);
    ASSERT_FALSE(event);
    EXPECT_EQ(event.error().code, -2);

    setStatuses(0, 0, -609);
    // The event is written out in place for the same reason, leaving send as the only step that
    // can fail.
    const auto failure =
        events::send({"aevt", "rlgo", target}, events::SendMode::noReply, events::defaultTimeout);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, -609);
    // An event whose sending failed must not be recorded.
    EXPECT_TRUE(sent().empty());
}

TEST_F(MobileAccountServices, AMachineBuiltWithStatusesAnswersThem) {
    // Here the status comes in through the builder, not through a later update as in setStatuses.
    InterApplicationEventsSection statuses;
    statuses.sendStatus = -903;
    MachineBuilder builder(folder.path() / "other");
    builder.user("ann", "Ann", 501).loggedIn("ann").interApplicationEvents(statuses);
    machine = builder.build();
    // Replaces the fixture's machine, which has no such status, as the one that send consults.
    AccountAdministration::setMachine(machine);
    const events::Descriptor target{events::processSerialNumberType, events::processSerialNumber(0, 1)};
    const auto failure =
        events::send({"aevt", "rlgo", target}, events::SendMode::noReply, events::defaultTimeout);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code, -903);
}

TEST_F(MobileAccountServices, AProcessSerialNumberHasEightBytes) {
    // Two bytes are too few for this type, and the error is the service's own status, not one
    // preset on the machine.
    const auto descriptor = events::createDescriptor(events::processSerialNumberType, {0, 1});
    ASSERT_FALSE(descriptor);
    EXPECT_EQ(descriptor.error().code, events::badDescriptorStatus);
    // Distinct bytes reveal the order: 0x01020304 becomes 1, 2, 3, 4, and 5 becomes 0, 0, 0, 5.
    EXPECT_EQ(events::processSerialNumber(0x01020304, 5),
              (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0, 0, 5}));
}

TEST_F(MobileAccountServices, RemovingAnObserverForANameRemovesEachOfItsRegistrations) {
    TestScheduler scheduler;
    auto& workspace = NotificationCenter::workspaceCenter();
    int mounts = 0, unmounts = 0;
    // Only the address matters; it identifies the observer when registrations are removed.
    const int observer = 0;
    // Registers the same observer twice for each name, so a single mount must count 2 and a
    // removal that stops at the first match would be noticed.
    for (int i = 0; i < 2; ++i) {
        workspace.addObserver(&observer, mounted_volumes::didMountNotification,
                              [&](const Notification&) { ++mounts; });
        workspace.addObserver(&observer, mounted_volumes::didUnmountNotification,
                              [&](const Notification&) { ++unmounts; });
    }
    VolumesSection::Volume volume;
    volume.mountPath = "/Volumes/Backup";
    volume.name = "Backup";
    mounted_volumes::mount(volume);
    // Run what is pending before reading the counters.
    scheduler.runUntilIdle();
    EXPECT_EQ(mounts, 2);

    // Removes by observer and name. The next unmount and mount therefore raise unmounts to 2 and
    // leave mounts at 2; one forgotten mount registration would make it 3.
    workspace.removeObserver(&observer, mounted_volumes::didMountNotification);
    mounted_volumes::unmount("/Volumes/Backup");
    mounted_volumes::mount(volume);
    scheduler.runUntilIdle();
    EXPECT_EQ(mounts, 2) << "both mount registrations went";
    EXPECT_EQ(unmounts, 2) << "the unmount registrations stay";
    // The workspace center is shared and the callbacks refer to this test's counters, so the
    // remaining registrations must go before the function returns.
    workspace.removeObserver(&observer);
}

} // namespace
