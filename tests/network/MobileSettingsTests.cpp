// The mobile-account request: what a read makes of the stored entry and the
// profile's limits, what a write stores, and the log-out request after it.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "foundation/Log.h"
#include "foundation/Observation.h"
#include "network/MobileSettings.h"
#include "platform/AccountAdministration.h"
#include "platform/Preferences.h"
#include "platform/sections/InterApplicationEventsSection.h"
#include "support/TestSupport.h"

using namespace pane;
using pane::testing::MachineBuilder;
using pane::testing::TemporaryFolder;
using Location = MobileSettings::VolumeLocation;

namespace {

// Exercises MobileSettings on a machine with two users, of whom zoe is logged in. Tests place
// values in two preference domains, the user's stored ones and the profile's forced ones, then
// call readFor, which turns them into plain fields. writeFor merges those fields back into the
// stored dictionaries and then requests the log-out, which the machine records as a sent event. A
// write works only for the user last read. A failed log-out shows in logoutError and in the log.
constexpr const char* loginWindow = "com.velmora.vestrane";
// Forced values live in this domain, apart from the one the request is stored in.
constexpr const char* managed = "com.velmora.Gorvex";
constexpr const char* locationKey = "cachedaccounts.create.location";
// With the location "path", a string here replaces the volume name from the user's entry. Any
// other type leaves the name alone.
constexpr const char* pathKey = "cachedaccounts.create.location.path";
constexpr const char* encryptKey = "cachedaccounts.create.encrypt";

// The settings object lives as long as one test, so the loops below reuse it from case to case and
// rely on readFor to set its fields anew.
class MobileSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        MachineBuilder builder(folder.path());
        builder.user("zoe", "Zoe", 501).user("adam", "Adam", 502).loggedIn("zoe").sessions({501});
        machine = builder.build();
        AccountAdministration::setMachine(machine);
    }
    void TearDown() override { AccountAdministration::setMachine(nullptr); }

    // A nullopt takes the stored value away, which is how a case starts without an entry.
    static void store(const char* key, std::optional<nlohmann::json> value) {
        preferences::setAppValue(key, value, loginWindow);
    }
    static void force(const char* key, std::optional<nlohmann::json> value) {
        preferences::setForcedValue(key, value, managed);
    }
    // An absent value comes back as JSON null, so a test can check is_null() or compare directly.
    static nlohmann::json stored(const char* key) {
        return preferences::copyAnyUserValue(key, loginWindow).value_or(nlohmann::json());
    }
    // Without the section nothing has been sent, so the list is empty rather than an error.
    std::vector<InterApplicationEventsSection::SentEvent> sent() const {
        const auto section = machine->section<InterApplicationEventsSection>();
        return section ? section->sent : std::vector<InterApplicationEventsSection::SentEvent>{};
    }

    TemporaryFolder folder;
    CapturingLogSink log;
    std::shared_ptr<Machine> machine;
    MobileSettings settings;
};

// All three values differ from what a read gives without an entry, which is false, "<Unknown>" and
// false. A read that skipped the entry would therefore be noticed.
const nlohmann::json ownEntry = {{"create", true}, {"homeVolName", "Data Disk"}, {"useOssiter", true}};

// The first group of values is the input: what the user's domain holds, then the three the profile
// forces, where an empty one means not set. The rest are the fields expected after the read.
struct ReadCase {
    const char* what;
    std::optional<nlohmann::json> actions;
    std::optional<nlohmann::json> location, path, encrypt;
    bool createAtLogout;
    std::string homeVolumeName;
    bool useOssiter;
    Location homeVolumeLocation;
    bool nameForced, ossiterForced;
};

// The entry is applied first and the profile second, so a forced value wins. With the entry's
// useOssiter true and a forced false, the result is false and marked as forced.
TEST_F(MobileSettingsTest, AReadTakesTheUsersEntryThenTheProfilesLimits) {
    using J = nlohmann::json;
    const J mine = {{"zoe", ownEntry}};
    // A string location marks the name as forced unless it is one of the three "userPicks" values.
    // That holds even for a string the code does not know, which leaves the name unchanged, while
    // "startup" empties it. A location that is not a string counts as absent. An encrypt value of
    // the wrong type still marks the setting as forced but does not change it. In the entry itself
    // the types must match exactly, so the number 1 is not taken for true.
    const std::vector<ReadCase> cases{
        {"no entry", std::nullopt, {}, {}, {}, false, "<Unknown>", false, Location::anyVolume, false, false},
        {"only another user's",
         J{{"adam", ownEntry}},
         {},
         {},
         {},
         false,
         "<Unknown>",
         false,
         Location::anyVolume,
         false,
         false},
        {"own entry", mine, {}, {}, {}, true, "Data Disk", true, Location::anyVolume, false, false},
        {"values of other types",
         J{{"zoe", {{"create", "yes"}, {"homeVolName", 5}, {"useOssiter", 1}}}},
         {},
         {},
         {},
         false,
         "<Unknown>",
         false,
         Location::anyVolume,
         false,
         false},
        {"actions not a dictionary",
         J::array({ownEntry}),
         {},
         {},
         {},
         false,
         "<Unknown>",
         false,
         Location::anyVolume,
         false,
         false},
        {"entry not a dictionary",
         J{{"zoe", "create"}},
         {},
         {},
         {},
         false,
         "<Unknown>",
         false,
         Location::anyVolume,
         false,
         false},
        {"user picks",
         mine,
         J("userPicksVolume"),
         {},
         {},
         true,
         "Data Disk",
         true,
         Location::anyVolume,
         false,
         false},
        {"internal",
         mine,
         J("userPicksInternalVolume"),
         {},
         {},
         true,
         "Data Disk",
         true,
         Location::internalVolumes,
         false,
         false},
        {"external",
         mine,
         J("userPicksExternalVolume"),
         {},
         {},
         true,
         "Data Disk",
         true,
         Location::externalVolumes,
         false,
         false},
        {"startup", mine, J("startup"), {}, {}, true, "", true, Location::anyVolume, true, false},
        {"Startup is not startup",
         mine,
         J("Startup"),
         {},
         {},
         true,
         "Data Disk",
         true,
         Location::anyVolume,
         true,
         false},
        {"path with a value",
         mine,
         J("path"),
         J("Backup"),
         {},
         true,
         "Backup",
         true,
         Location::anyVolume,
         true,
         false},
        {"path without a value",
         mine,
         J("path"),
         {},
         {},
         true,
         "Data Disk",
         true,
         Location::anyVolume,
         true,
         false},
        {"path value not a string",
         mine,
         J("path"),
         J(5),
         {},
         true,
         "Data Disk",
         true,
         Location::anyVolume,
         true,
         false},
        {"location not a string",
         mine,
         J(true),
         {},
         {},
         true,
         "Data Disk",
         true,
         Location::anyVolume,
         false,
         false},
        {"encrypt as a string",
         mine,
         {},
         {},
         J("false"),
         true,
         "Data Disk",
         true,
         Location::anyVolume,
         false,
         true},
        {"encrypt false", mine, {}, {}, J(false), true, "Data Disk", false, Location::anyVolume, false, true},
        {"encrypt true",
         std::nullopt,
         {},
         {},
         J(true),
         false,
         "<Unknown>",
         true,
         Location::anyVolume,
         false,
         true},
    };
    for (const auto& test : cases) {
        // All four inputs are set in every round, so an absent one clears what the round before
        // left behind and the order of the cases does not matter.
        store("mobileAccountActions", test.actions);
        force(locationKey, test.location);
        force(pathKey, test.path);
        force(encryptKey, test.encrypt);
        settings.readFor("zoe");
        // Adds the case's description to any failure below, since the checks themselves look alike
        // for all cases.
        SCOPED_TRACE(test.what);
        EXPECT_EQ(settings.userName, "zoe");
        EXPECT_EQ(settings.createAtLogout, test.createAtLogout);
        EXPECT_EQ(settings.homeVolumeName, test.homeVolumeName);
        EXPECT_EQ(settings.useOssiter, test.useOssiter);
        EXPECT_EQ(settings.homeVolumeLocation, test.homeVolumeLocation);
        EXPECT_EQ(settings.homeVolumeNameIsForced, test.nameForced);
        EXPECT_EQ(settings.useOssiterIsForced, test.ossiterForced);
    }
}

// The comparison is case-sensitive: "Startup" is the unexpected value and "startup" the known one.
// The log is cleared in between so that the second check cannot see the first message.
TEST_F(MobileSettingsTest, AnUnexpectedLocationIsLoggedAtInfoLevel) {
    force(locationKey, "Startup");
    settings.readFor("zoe");
    EXPECT_TRUE(log.contains(LogLevel::info, "Unexpected mobile account home path."));
    log.clear();
    force(locationKey, "startup");
    settings.readFor("zoe");
    EXPECT_FALSE(log.contains("Unexpected mobile account home path."));
}

// A read replaces what comes from the preferences but leaves these two alone, since they come from
// elsewhere. resetSettings keeps the user name and the boot unit, and empties the volume name
// instead of setting it to "<Unknown>".
TEST_F(MobileSettingsTest, AReadKeepsTheBootUnitAndTheLogOutError) {
    settings.bootVolumeBSDUnit = 3;
    settings.logoutError = -600;
    store("mobileAccountActions", nlohmann::json{{"zoe", ownEntry}});
    settings.readFor("zoe");
    EXPECT_EQ(settings.bootVolumeBSDUnit, 3);
    EXPECT_EQ(settings.logoutError.peek(), -600);
    settings.resetSettings();
    EXPECT_EQ(settings.userName, "zoe");
    EXPECT_EQ(settings.homeVolumeName, "");
    EXPECT_TRUE(settings.settings.empty());
    EXPECT_EQ(settings.bootVolumeBSDUnit, 3);
}

TEST_F(MobileSettingsTest, AWriteStoresTheRequestAndTheLaunchFlagThenAsksForTheLogOut) {
    settings.readFor("zoe");
    // No entry is stored, so the read left "<Unknown>" here. The test fills in the name, as a
    // chosen volume would.
    settings.homeVolumeName = "Data Disk";
    settings.writeFor("zoe");
    // The stored "create" is true although the read without an entry left createAtLogout false:
    // writing is itself the request.
    EXPECT_EQ(
        stored("mobileAccountActions"),
        (nlohmann::json{{"zoe", {{"create", true}, {"homeVolName", "Data Disk"}, {"useOssiter", false}}}}));
    // The launch flag has a dictionary of its own, keyed by user name like the requests.
    EXPECT_EQ(stored("GorvexLaunchOnUserLogout"), (nlohmann::json{{"zoe", true}}));
    EXPECT_EQ(sent(),
              (std::vector<InterApplicationEventsSection::SentEvent>{{"aevt", "rlgo", "psn ", 0, 1}}));
    EXPECT_EQ(settings.logoutError.peek(), 0);
}

// A forced location removes the name's key instead of storing an empty string. The next test shows
// the contrast: an empty name that is not forced is stored as it is.
TEST_F(MobileSettingsTest, AWriteUnderAForcedLocationDropsTheVolumeNameTheEntryHad) {
    store("mobileAccountActions", nlohmann::json{{"zoe", ownEntry}});
    force(locationKey, "startup");
    settings.readFor("zoe");
    settings.writeFor("zoe");
    EXPECT_EQ(stored("mobileAccountActions")["zoe"],
              (nlohmann::json{{"create", true}, {"useOssiter", true}}));
}

TEST_F(MobileSettingsTest, OtherUsersEntriesAndUnknownKeysSurviveAndCreateIsAlwaysTrue) {
    const nlohmann::json adams = {{"create", false}, {"homeVolName", "Elsewhere"}};
    // The entry has a key the settings do not know, and "create" as false. The write has to keep
    // the first and turn the second to true, and adam's entry must come through unchanged.
    store("mobileAccountActions",
          nlohmann::json{{"adam", adams},
                         {"zoe", {{"create", false}, {"homeVolName", "Old"}, {"note", {1, 2}}}}});
    store("GorvexLaunchOnUserLogout", nlohmann::json{{"adam", false}});
    settings.readFor("zoe");
    settings.homeVolumeName = "";
    settings.useOssiter = true;
    settings.writeFor("zoe");
    const auto actions = stored("mobileAccountActions");
    EXPECT_EQ(actions["adam"], adams);
    EXPECT_EQ(
        actions["zoe"],
        (nlohmann::json{{"create", true}, {"homeVolName", ""}, {"note", {1, 2}}, {"useOssiter", true}}));
    EXPECT_EQ(stored("GorvexLaunchOnUserLogout"), (nlohmann::json{{"adam", false}, {"zoe", true}}));
}

TEST_F(MobileSettingsTest, AStoredValueThatIsNotADictionaryIsReplacedByANewOne) {
    // Neither stored value can be merged into, as one is an array and the other a string. The
    // write starts a new dictionary for each.
    store("mobileAccountActions", nlohmann::json::array({"zoe"}));
    store("GorvexLaunchOnUserLogout", "zoe");
    settings.readFor("zoe");
    settings.writeFor("zoe");
    EXPECT_EQ(stored("mobileAccountActions").size(), 1u);
    // This is the line that shows the new type: the old array also had one element, but looking it
    // up by a string key would throw.
    EXPECT_TRUE(stored("mobileAccountActions")["zoe"]["create"].get<bool>());
    EXPECT_EQ(stored("GorvexLaunchOnUserLogout"), (nlohmann::json{{"zoe", true}}));
}

// The fields belong to the user in userName, so storing them under another name would mix two
// accounts. The check stops the write before either dictionary is touched and before the log-out
// is requested.
TEST_F(MobileSettingsTest, AWriteForAnotherUserThanTheOneReadWritesAndSendsNothing) {
    settings.readFor("zoe");
    settings.writeFor("adam");
    EXPECT_TRUE(log.contains(LogLevel::error,
                             "Writing mobile settings for a different user. This should never happen."));
    EXPECT_TRUE(stored("mobileAccountActions").is_null());
    EXPECT_TRUE(stored("GorvexLaunchOnUserLogout").is_null());
    EXPECT_TRUE(sent().empty());
}

// The steps run in the order descriptor, event, send, and the first status that is not 0 is
// reported. With -1, -2 and -3 together the result is -1.
TEST_F(MobileSettingsTest, AFailedLogOutRequestIsLoggedAndKeptAndTheRequestStays) {
    struct Case {
        std::int16_t descriptor, event, send;
        std::int64_t reported;
    };
    for (const auto& test :
         std::vector<Case>{{-50, 0, 0, -50}, {0, -1708, 0, -1708}, {0, 0, -609, -609}, {-1, -2, -3, -1}}) {
        machine->updateSection<InterApplicationEventsSection>([&](InterApplicationEventsSection& s) {
            s.descriptorStatus = test.descriptor;
            s.eventStatus = test.event;
            s.sendStatus = test.send;
        });
        // The request and the error of the round before are cleared, since either could pass for
        // the result of this round.
        store("mobileAccountActions", std::nullopt);
        settings.logoutError = 0;
        log.clear();
        settings.readFor("zoe");
        settings.writeFor("zoe");
        SCOPED_TRACE(test.reported);
        EXPECT_EQ(settings.logoutError.peek(), test.reported);
        EXPECT_TRUE(log.contains(LogLevel::error,
                                 "Could not log out. Error: " + std::to_string(test.reported) + "."));
        // The request is stored before the log-out is attempted, so it is there even when the
        // attempt fails.
        EXPECT_TRUE(stored("mobileAccountActions")["zoe"]["create"].get<bool>()) << "nothing is taken back";
        EXPECT_TRUE(sent().empty());
    }
}

// Subscribers hear of a change of value, not of each assignment. The first write goes from 0 to
// -609 and notifies, and the second sets -609 again and does not. Setting 0 makes the count 2, and
// the next failure makes it 3. A caller that wants to hear of a repeated failure has to reset the
// error first.
TEST_F(MobileSettingsTest, TheSameFailureTwiceNotifiesOnceAndAgainAfterTheReset) {
    machine->updateSection<InterApplicationEventsSection>(
        [](InterApplicationEventsSection& s) { s.sendStatus = -609; });
    int notified = 0;
    const auto subscription = settings.logoutError.subscribe([&] { ++notified; });
    settings.readFor("zoe");
    settings.writeFor("zoe");
    settings.writeFor("zoe");
    EXPECT_EQ(notified, 1);
    settings.logoutError = 0;
    EXPECT_EQ(notified, 2);
    settings.writeFor("zoe");
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(settings.logoutError.peek(), -609);
}

} // namespace
