#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "foundation/TestScheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/ProcessInfo.h"
#include "platform/SystemImages.h"
#include "platform/WindowServer.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;

namespace {

// Gives each test a fresh machine with a single account, so stored preferences and account changes
// do not carry over from one test to the next.
class StandIns : public ::testing::Test {
protected:
    // The machine has to be installed before the test body runs, because calls such as setAppValue
    // and findUserByID are given no machine to work on.
    void SetUp() override {
        MachineBuilder builder(folder.path());
        builder.user("ann", "Ann", 501).loggedIn("ann");
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    // The installed machine is process-wide state; clearing it keeps a later test from reaching a
    // machine whose folder has been deleted.
    void TearDown() override { AccountAdministration::setMachine(nullptr); }

    // Declared before the machine, so it is destroyed after the fixture's own reference to the
    // machine is released.
    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
};

TEST_F(StandIns, PreferencesKeepTheirTypeAndProfilesWin) {
    using namespace preferences;
    const std::string domain = "com.velmora.vestrane";
    EXPECT_FALSE(copyAppValue("Key", domain));
    setAppValue("Key", true, domain);
    EXPECT_EQ(appBooleanValue("Key", domain), true);
    EXPECT_FALSE(appBooleanValue("Key", "other.domain"));
    // Replaces the stored true with a number under the same key. The Boolean reader then has no
    // answer, while the untyped reader still returns 1.
    setAppValue("Key", 1, domain);
    EXPECT_FALSE(appBooleanValue("Key", domain)); // a number is not a Boolean
    EXPECT_EQ(copyAppValue("Key", domain), Value(1));

    // The forced value hides the stored 1 without overwriting it: the Boolean reader now gives
    // false, and removing the forced entry below uncovers the 1 again.
    setForcedValue("Key", false, domain);
    EXPECT_TRUE(appValueIsForced("Key", domain));
    EXPECT_EQ(appBooleanValue("Key", domain), false);
    setForcedValue("Key", std::nullopt, domain);
    EXPECT_FALSE(appValueIsForced("Key", domain));
    EXPECT_EQ(copyAppValue("Key", domain), Value(1));
    // Storing nullopt deletes the key, so the reader is back to the empty result it gave at the
    // start.
    setAppValue("Key", std::nullopt, domain);
    EXPECT_FALSE(copyAppValue("Key", domain));

    // Kept in the machine file.
    setAppValue("Saved", "text", domain);
    // Builds a second machine from the first one's JSON and installs it, so the value can only
    // have come through serialization and not from memory shared with the old machine.
    std::shared_ptr<Machine> reloaded = Machine::fromJson(machine->toJson(), "m.json", folder.path());
    AccountAdministration::setMachine(reloaded);
    EXPECT_EQ(copyAppValue("Saved", domain), Value("text"));
}

TEST_F(StandIns, TheLoginWindowsDomainAndTheProfilesLiveInFilesUnderTheRoot) {
    using namespace preferences;
    const std::string loginWindow = "com.velmora.vestrane";
    const auto plist = folder / "Library/Preferences/com.velmora.vestrane.plist";
    const auto profile = folder / "Library/Managed Preferences/com.velmora.Gorvex.json";
    setAppValue("HideAdminUsers", true, loginWindow);
    // The whole parsed file is compared, so an additional key in it would fail the test as well.
    EXPECT_EQ(nlohmann::json::parse(pane::testing::readFile(plist)),
              (nlohmann::json{{"HideAdminUsers", true}}));
    EXPECT_FALSE(machine->toJson().contains("preferences")) << "not in the machine file";
    // An ordinary domain is the contrast: its values are found in the machine's JSON under
    // preferences, values, the domain and then the key.
    setAppValue("Other", 1, "com.velmora.other");
    EXPECT_EQ(machine->toJson()["preferences"]["values"]["com.velmora.other"]["Other"], 1);

    // A null differs from nullopt here. Null records the key as forced but without a value, so
    // appValueIsForced is true while copyAppValue is empty; nullopt, used further down, removes
    // the entry.
    setForcedValue("EnableGuestAccount", nullptr, "com.velmora.Gorvex");
    EXPECT_TRUE(std::filesystem::exists(profile));
    EXPECT_TRUE(appValueIsForced("EnableGuestAccount", "com.velmora.Gorvex")) << "forced without a value";
    EXPECT_FALSE(copyAppValue("EnableGuestAccount", "com.velmora.Gorvex"));
    setForcedValue("HideAdminUsers", false, loginWindow);
    EXPECT_EQ(copyAppValue("HideAdminUsers", loginWindow), Value(false));
    // The stored true is still there beneath the forced false, and this reader returns it because
    // it skips the profile.
    EXPECT_EQ(copyAnyUserValue("HideAdminUsers", loginWindow), Value(true)) << "forced values left aside";

    // This was the profile's last entry, so its file is deleted too. The login window's file is
    // treated differently below: with its last key removed it remains as an empty object.
    setForcedValue("EnableGuestAccount", std::nullopt, "com.velmora.Gorvex");
    EXPECT_FALSE(std::filesystem::exists(profile)) << "an emptied profile is gone";
    setAppValue("HideAdminUsers", std::nullopt, loginWindow);
    EXPECT_EQ(pane::testing::readFile(plist), "{}\n") << "the login window's file stays";

    // A domain becomes part of a file name, so one containing a path separator must not be stored.
    // Otherwise "../escape" would put a file outside the managed folder, at Library/escape.json.
    setForcedValue("Key", true, "../escape");
    setForcedValue("Key", true, "a/b");
    EXPECT_FALSE(appValueIsForced("Key", "../escape"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Library/escape.json"));
}

TEST_F(StandIns, NotificationsArriveByNameInAMainQueueTask) {
    TestScheduler scheduler;
    NotificationCenter center;
    std::vector<std::string> seen;
    int a = 0, b = 0;
    // The address of a local variable serves as the observer's identity; removeObserver later
    // matches on that pointer, and the variable's value plays no part.
    center.addObserver(&a, "one", [&](const Notification& n) { seen.push_back("a:" + n.description()); });
    center.addObserver(
        &b, "one", [&](const Notification&) { seen.push_back("b"); }, SuspensionBehavior::deliverImmediately);
    center.addObserver(&b, "two", [&](const Notification&) { seen.push_back("b2"); });

    // The user info lists uid before name, but the expected description prints name first, so the
    // output follows key order and not the order given here.
    center.post({"one", NotificationUserInfo{{"uid", std::int64_t{7}}, {"name", std::string("x")}}});
    EXPECT_TRUE(seen.empty());
    scheduler.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"a:name = one; userInfo = {name = x; uid = 7}", "b"}));

    // Removed before the task runs: not called.
    seen.clear();
    // Posting comes before removal on purpose. Observers are settled when the queued task runs, so
    // a removed between the two is skipped and b is still called.
    center.post({"one", std::nullopt});
    center.removeObserver(&a);
    scheduler.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"b"}));
    ASSERT_EQ(center.registrations().size(), 2u);
    EXPECT_EQ(center.registrations()[0].behavior, SuspensionBehavior::deliverImmediately);
    // Removing with a name drops that one registration; b stays registered for "two", which leaves
    // a count of 1.
    center.removeObserver(&b, "one");
    EXPECT_EQ(center.registrations().size(), 1u);
}

namespace {
// Kept at namespace scope because record is passed as a plain function and cannot capture a local
// vector. The contents outlive a test, so the user clears it first.
std::vector<std::pair<std::uint32_t, void*>> calls;
void record(std::uint32_t type, void*, std::uint32_t, void* userData) {
    calls.emplace_back(type, userData);
}
} // namespace

TEST_F(StandIns, WindowServerSessionsAndConsoleNotifications) {
    EXPECT_FALSE(window_server::copySessionList());
    window_server::setSessionList(nlohmann::json::array({{{window_server::sessionUserIDKey, 501}}}));
    ASSERT_TRUE(window_server::copySessionList());
    EXPECT_EQ((*window_server::copySessionList())[0][window_server::sessionUserIDKey], 501);

    calls.clear();
    int owner = 0;
    EXPECT_TRUE(window_server::registerNotifyProc(record, 1500, &owner));
    // The same procedure, type and user data are already registered, so the second attempt is
    // refused. Were it accepted, the post of 1500 below would be recorded twice.
    EXPECT_FALSE(window_server::registerNotifyProc(record, 1500, &owner));
    window_server::postNotification(1500);
    window_server::postNotification(1501);
    EXPECT_EQ(calls, (std::vector<std::pair<std::uint32_t, void*>>{{1500, &owner}}));
    EXPECT_TRUE(window_server::removeNotifyProc(record, 1500, &owner));
    window_server::postNotification(1500);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(process_info::userName(), "ann");
}

TEST_F(StandIns, ImagesAreDecodedOnlyFromImageBytesInsideTheRoot) {
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0};
    EXPECT_TRUE(system_images::imageFromData(jpeg));
    EXPECT_FALSE(system_images::imageFromData({'t', 'e', 'x', 't'}));
    std::ofstream(folder / "p.jpg", std::ios::binary).write(reinterpret_cast<const char*>(jpeg.data()), 4);
    // Paths are absolute within the machine's root, so "/p.jpg" finds the file just written to the
    // temporary folder. A path that climbs with ".." or has no leading slash gives no image.
    EXPECT_TRUE(system_images::imageFromFile("/p.jpg"));
    EXPECT_FALSE(system_images::imageFromFile("/../p.jpg"));
    EXPECT_FALSE(system_images::imageFromFile("p.jpg"));
    EXPECT_TRUE(system_images::symbol("person-circle-filled", "secondaryLabelColor", {64, 64}));
    EXPECT_FALSE(system_images::symbol("no-such-symbol", "", {64, 64}));
    EXPECT_FALSE(system_images::mainScreenBackingScale());
    machine->setSection(DisplaySection{.backingScale = 3.0});
    EXPECT_EQ(system_images::mainScreenBackingScale(), 3.0);
}

TEST_F(StandIns, NewUserFieldsRoundTripAndDefaultForOlderFiles) {
    auto data = *machine->userByName("ann");
    // Includes a zero byte and a byte above 127, so the picture survives the JSON round trip only
    // if it is handled as binary data and not as terminated text.
    data.pictureData = {0x89, 'P', 'N', 'G', 0, 1, 2};
    data.local = false;
    data.mobileHome = true;
    machine->updateUser(data);
    auto again = Machine::fromJson(machine->toJson(), "m.json", folder.path());
    EXPECT_EQ(*again->userByName("ann"), data);

    auto json = machine->toJson();
    // Imitates a file that lacks these three keys. Loading must still succeed, with the account
    // local, no mobile home and an empty picture.
    json["users"][0].erase("pictureData");
    json["users"][0].erase("local");
    json["users"][0].erase("mobileHome");
    auto older = Machine::fromJson(json, "m.json", folder.path());
    const auto user = *older->userByName("ann");
    EXPECT_TRUE(user.local);
    EXPECT_FALSE(user.mobileHome);
    EXPECT_TRUE(user.pictureData.empty());

    // A missing picture is accepted, but one that is present and cannot be decoded rejects the
    // whole file with an exception.
    json["users"][0]["pictureData"] = "not base64!";
    EXPECT_THROW(Machine::fromJson(json, "m.json", folder.path()), MachineFileError);
}

TEST_F(StandIns, RecordAccessorsFollowTheMachine) {
    // This record is fetched once and kept. The checks after updateUser use the same object, which
    // shows that it follows the machine and is not a snapshot.
    auto record = UserRecord::findUserByID(501, false);
    EXPECT_TRUE(record->isLocal());
    EXPECT_FALSE(record->hasMobileHomeDirectory());
    EXPECT_FALSE(record->picture());
    EXPECT_FALSE(record->picturePath());
    auto data = *machine->userByName("ann");
    data.local = false;
    data.mobileHome = true;
    data.pictureData = {1, 2};
    data.picture = "/Users/ann/face.png";
    data.fullName = "Ann B";
    machine->updateUser(data);
    EXPECT_FALSE(record->isLocal());
    EXPECT_TRUE(record->hasMobileHomeDirectory());
    EXPECT_EQ(record->picture(), (std::vector<std::uint8_t>{1, 2}));
    EXPECT_EQ(record->picturePath(), "/Users/ann/face.png");
    EXPECT_EQ(record->fullName(), "Ann B");

    GroupData group{"G-1", "grp", "", 700, {}, {}};
    machine->addGroup(group);
    auto groupRecord = GroupRecord::findGroupByID(700);
    EXPECT_FALSE(groupRecord->realName());
    group.realName = "Group";
    machine->updateGroup(group);
    EXPECT_EQ(groupRecord->realName(), "Group");
    machine->removeGroup("G-1");
    EXPECT_EQ(groupRecord->realName(), "Group"); // what it last saw
}

TEST_F(StandIns, RecordsAreSafeToReadFromManyThreads) {
    auto record = UserRecord::findUserByID(501, false);
    std::vector<std::thread> readers;
    std::atomic<int> reads{0};
    // Four readers of 500 reads each give the 2000 expected at the end, provided each read saw a
    // complete name.
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                const auto name = record->fullName();
                // Accepts the initial "Ann" or an updated name such as "Ann 17". Anything else,
                // such as an empty name, is left uncounted and makes the total fall short.
                if (name == "Ann" || name.rfind("Ann ", 0) == 0)
                    ++reads;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        auto data = *machine->userByName("ann");
        data.fullName = "Ann " + std::to_string(i);
        machine->updateUser(data);
    }
    // Joining first ensures that all reads are finished and counted before the total is checked.
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(reads.load(), 2000);
}

} // namespace
