/*
 * Exercises the machine model and its JSON file: loading, saving, looking up and changing users,
 * storing optional sections and telling listeners. Most tests build a machine in a temporary
 * folder, change it through its methods and compare it with a reloaded copy or with its JSON
 * document. A table of broken documents then fixes the exact error for each fault, including the
 * path of the offending field. Records are handed out as copies, so a change takes effect when it
 * is given back through updateUser.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/Machine.h"
#include "platform/sections/SingleSignOnSection.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;
namespace fs = std::filesystem;

TEST(Machine, RoundTripKeepsEveryRecordAndSection) {
    TemporaryFolder folder;
    auto machine = MachineBuilder(folder / "root")
                       .admin("ana", "Ana Moreau", 501)
                       .user("ben", "Ben Okafor", 502)
                       .with([](UserData& u) {
                           u.hidden = true;
                           u.shell = "/bin/bash";
                       })
                       .guest()
                       .familySettings({{"limitAdultWebsites", true}})
                       .group("design", "Design Team", 701, {"ben"})
                       .loggedIn("ana")
                       .preference("com.velmora.vestrane", "HideAdminUsers", true)
                       .preference("com.velmora.vestrane", "HideAdminUsers", false, true)
                       .preference(".GlobalPreferences", "Names", {"a", 1, nullptr})
                       .disk({.homeTemplateBytes = 4096})
                       .display({.backingScale = 2.0})
                       .sessions({501, 502})
                       .fileSharing({.guestAccess = {{"smb", true}, {"afp", false}}})
                       .build();
    const auto file = folder / "machine.json";
    machine->saveTo(file);

    // The single comparisons below show which part was lost; the comparison of whole documents at
    // the end catches what they don't name.
    auto again = Machine::load(file);
    EXPECT_EQ(again->users(), machine->users());
    EXPECT_EQ(again->groups(), machine->groups());
    EXPECT_EQ(again->loginName(), "ana");
    EXPECT_TRUE(again->isAdministrator("ana"));
    EXPECT_FALSE(again->isAdministrator("ben"));
    EXPECT_EQ(again->rootFolder(), folder / "root");
    EXPECT_EQ(again->section<PreferencesSection>(), machine->section<PreferencesSection>());
    // The null inside the list must survive as an element, not be dropped.
    EXPECT_EQ(again->section<PreferencesSection>()->values.at(".GlobalPreferences").at("Names"),
              nlohmann::json({"a", 1, nullptr}));
    EXPECT_EQ(again->section<DiskSection>(), machine->section<DiskSection>());
    EXPECT_EQ(again->section<DisplaySection>(), machine->section<DisplaySection>());
    EXPECT_EQ(again->section<SessionsSection>(), machine->section<SessionsSection>());
    EXPECT_EQ(again->section<GuestSection>(), machine->section<GuestSection>());
    EXPECT_EQ(again->section<FileSharingSection>(), machine->section<FileSharingSection>());
    EXPECT_EQ(again->toJson(), machine->toJson());

    // Change, save, reload.
    auto ben = *again->userByName("ben");
    // This changes a copy; the machine sees the new name when updateUser takes it.
    ben.fullName = "Benjamin Okafor";
    ASSERT_TRUE(again->updateUser(ben));
    // Without a path, save writes to the file the machine was loaded from, as the reload below
    // shows.
    again->save();
    EXPECT_EQ(Machine::load(file)->userByName("ben")->fullName, "Benjamin Okafor");
}

TEST(Machine, SectionsItDoesNotKnowAreWrittenBackAsTheyCame) {
    TemporaryFolder folder;
    auto document = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build()->toJson();
    // An object, a list and a null cover the shapes an unknown section may have. The null one must
    // keep its key, or the documents would differ.
    document["printers"] = {{"default", "Office"}, {"queue", {1, "two", nullptr}}};
    document["scanners"] = {1, 2};
    document["cameras"] = nullptr;
    auto machine = Machine::fromJson(document, "m.json", folder / "root");
    const auto file = folder / "machine.json";
    machine->saveTo(file);
    EXPECT_EQ(Machine::load(file)->toJson(), document);
}

TEST(Machine, ASectionTheFileLacksStaysAbsentUntilWritten) {
    TemporaryFolder folder;
    auto machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    EXPECT_FALSE(machine->section<DiskSection>());
    EXPECT_FALSE(machine->toJson().contains("disk"));
    int told = 0;
    // Other kinds of change are ignored, so the count stands for section changes alone.
    machine->addChangeListener([&](const MachineChange& change) {
        if (change.kind == MachineChange::Kind::sectionChanged)
            ++told;
    });
    // The first update starts from a default section, since none is stored, and makes it 10. The
    // second starts from the stored 10 and makes it 20. Each one sends its own notice.
    machine->updateSection<DiskSection>([](DiskSection& disk) { disk.homeTemplateBytes += 10; });
    machine->updateSection<DiskSection>([](DiskSection& disk) { disk.homeTemplateBytes += 10; });
    EXPECT_EQ(machine->section<DiskSection>(), DiskSection{.homeTemplateBytes = 20});
    EXPECT_EQ(machine->toJson()["disk"], nlohmann::json({{"homeTemplateBytes", 20}}));
    EXPECT_EQ(told, 2);
}

TEST(Machine, AFailedSaveLeavesTheOldFileWhole) {
    TemporaryFolder folder;
    auto machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    const auto file = folder / "machine.json";
    machine->saveTo(file);
    const std::string before = readFile(file);

    // The machine must differ from the saved file, or a wrongly replaced file would look the same
    // as the old one.
    machine->addUser([] {
        UserData u;
        u.guid = "5D4E8C5B-1B7E-4E0F-9F51-2F3C8C0A1B22";
        u.name = "cleo";
        u.uid = 503;
        return u;
    }());
    // The hook gets the path of the temporary file once it has content, before it takes the place
    // of the real one. Cutting it in half and throwing imitates a crash in between.
    Machine::setSaveHookForTesting([](const fs::path& temporary) {
        // Half of the new file is on disk when the machine "crashes".
        fs::resize_file(temporary, fs::file_size(temporary) / 2);
        throw std::runtime_error("disk full");
    });
    // A non-fatal check, so that the hook is still cleared below if nothing is thrown.
    EXPECT_THROW(machine->saveTo(file), std::runtime_error);
    // The hook is static and would make later saves in this process throw as well.
    Machine::setSaveHookForTesting(nullptr);

    EXPECT_EQ(readFile(file), before);
    // The temporary file is made beside the target under this prefix, and a failed save has to
    // remove it.
    for (const auto& entry : fs::directory_iterator(folder.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with(".machine.json."))
            << "temporary left behind";
}

TEST(Machine, PasswordsAreStoredAsHashesThatVerify) {
    TemporaryFolder folder;
    auto machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    ASSERT_TRUE(machine->setPassword("ana", "correct horse"));
    const auto hash = machine->userByName("ana")->passwordHash;
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // hash begins with the dollar sign of crypt(3) formats.
    EXPECT_EQ(hash.rfind("$", 0), 0u);
    EXPECT_TRUE(machine->verifyPassword("ana", "correct horse"));
    // One letter in another case, an empty password and an unknown user are all answered with
    // false, not with an exception.
    EXPECT_FALSE(machine->verifyPassword("ana", "correct horsE"));
    EXPECT_FALSE(machine->verifyPassword("ana", ""));
    EXPECT_FALSE(machine->verifyPassword("nobody", "correct horse"));

    machine->saveTo(folder / "m.json");
    // The saved file must not hold the clear text either, not just the hash field.
    EXPECT_EQ(readFile(folder / "m.json").find("correct horse"), std::string::npos);
}

TEST(Machine, RefusesTakenNamesAndIDsAndPathsOutsideTheRoot) {
    TemporaryFolder folder;
    auto machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    UserData clash;
    clash.guid = "11111111-2222-3333-4444-555555555555";
    // Only the name clashes at first, as 600 is free. Then the name is made unique and the user ID
    // clashes, so each rule is proved by itself.
    clash.name = "ana";
    clash.uid = 600;
    EXPECT_THROW(machine->addUser(clash), std::invalid_argument);
    clash.name = "other";
    clash.uid = 501;
    EXPECT_THROW(machine->addUser(clash), std::invalid_argument);
    // Ana holds 501, and the two refused records have not moved the next free ID.
    EXPECT_EQ(machine->nextFreeUserID(), 502);

    // A path on the machine is mapped to one below its root folder. The expected value is
    // canonical because the temporary folder may itself be reached through a link, and weakly so
    // because the file need not exist.
    EXPECT_EQ(machine->resolve("/Users/ana"), fs::weakly_canonical(folder / "root" / "Users" / "ana"));
    // The two steps up from Users climb above the root. A relative path and the root itself are
    // refused as well.
    EXPECT_FALSE(machine->resolve("/Users/../../etc/passwd"));
    EXPECT_FALSE(machine->resolve("relative/path"));
    EXPECT_FALSE(machine->resolve("/"));
}

TEST(Machine, TellsListenersOfEveryRecordChange) {
    TemporaryFolder folder;
    auto machine = MachineBuilder(folder / "root").admin("ana", "Ana", 501).build();
    std::vector<std::pair<MachineChange::Kind, std::int64_t>> seen;
    // Added after the build, so the records made by the builder are not counted.
    machine->addChangeListener(
        [&](const MachineChange& change) { seen.emplace_back(change.kind, change.id); });
    auto ana = *machine->userByName("ana");
    ana.fullName = "Ana M.";
    machine->updateUser(ana);
    // Removal goes by GUID, while the notice carries the numeric user ID, 501 here.
    machine->removeUser(ana.guid);
    // Fatal, because the lines below index the list.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_pair(MachineChange::Kind::userChanged, std::int64_t{501}));
    EXPECT_EQ(seen[1], std::make_pair(MachineChange::Kind::userRemoved, std::int64_t{501}));
}

TEST(Machine, TheDemoMachineLoadsAndIsWrittenBackUnchanged) {
    const auto demo = fs::path(PANE_SOURCE_DIR) / "examples" / "demo-machine.json";
    auto machine = Machine::load(demo);
    // Parsed values are compared, so spacing and the order of keys in the file don't matter, but
    // an added default or a lost field does.
    EXPECT_EQ(machine->toJson(), nlohmann::json::parse(readFile(demo)));
    EXPECT_EQ(machine->loginName(), "ana");
    EXPECT_TRUE(machine->isAdministrator("ana"));
    EXPECT_TRUE(machine->isAdministrator("ben"));
    EXPECT_TRUE(machine->userByName("Guest")->guest);
    EXPECT_TRUE(machine->verifyPassword("ana", "ana-demo"));
}

// One broken document and the error it must give. The name becomes part of the test's name, so it
// has to be unique and made of letters, digits or underscores.
struct BrokenFile {
    const char* name;
    const char* text;
    const char* message; // what the error says after the file name
};

class BrokenMachineFile : public ::testing::TestWithParam<BrokenFile> {};

// The expected text is the file's path, a colon and the row's message, compared in full. Another
// kind of exception is not caught here and fails the test by itself.
TEST_P(BrokenMachineFile, StopsWithOneLineNamingTheFieldAndLeavesTheFile) {
    TemporaryFolder folder;
    const auto file = folder / "machine.json";
    writeFile(file, GetParam().text);
    try {
        Machine::load(file);
        FAIL() << "loaded a broken machine";
    } catch (const MachineFileError& error) {
        EXPECT_EQ(std::string(error.what()), file.string() + ": " + GetParam().message);
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos);
    }
    // A failed load must not repair or rewrite the file.
    EXPECT_EQ(readFile(file), GetParam().text);
}

// Adjacent string literals are joined, so extra must be a literal that is empty or starts with a
// comma. A field given again in extra overrides the first: USER(",\"uid\":\"501\"") yields uid
// twice, and the row expects an error about the later string value.
#define USER(extra) "{\"guid\":\"A\",\"name\":\"ana\",\"uid\":501" extra "}"
// Gives the two required lists, both empty, so that the section under test is the only thing
// wrong. As above, the argument starts with its own comma.
#define NO_RECORDS(sections) "{\"users\":[],\"groups\":[]" sections "}"

// Each row has one fault. Indices count from 0, and of two clashing records the later one is
// blamed, hence users[1]. GUIDs are unique across users and groups together, so a group may not
// reuse a user's. In the first row the text has 11 bytes and breaks off, so the error is reported
// at byte 12, one past the end. BadVolume has 11 bytes free of a capacity of 10, just over the
// limit.
INSTANTIATE_TEST_SUITE_P(
    Table, BrokenMachineFile,
    ::testing::Values(
        BrokenFile{"NotJson", "{\"users\": [", "not valid JSON (byte 12)"},
        BrokenFile{"NotAnObject", "[]", "expected an object, found array"},
        BrokenFile{"NoUsers", "{\"groups\":[]}", "users: missing"},
        BrokenFile{"UsersNotAList", "{\"users\":{},\"groups\":[]}", "users: expected a list, found object"},
        BrokenFile{"UidAsString", "{\"users\":[" USER(",\"uid\":\"501\"") "],\"groups\":[]}",
                   "users[0].uid: expected an integer, found string"},
        BrokenFile{"GuestNotBool", "{\"users\":[" USER(",\"guest\":1") "],\"groups\":[]}",
                   "users[0].guest: expected true or false, found number"},
        BrokenFile{"DuplicateGUID",
                   "{\"users\":[" USER("") ",{\"guid\":\"A\",\"name\":\"ben\",\"uid\":502}],\"groups\":[]}",
                   "users[1].guid: duplicate GUID A"},
        BrokenFile{"DuplicateUID",
                   "{\"users\":[" USER("") ",{\"guid\":\"B\",\"name\":\"ben\",\"uid\":501}],\"groups\":[]}",
                   "users[1].uid: duplicate user ID 501"},
        BrokenFile{"DuplicateName",
                   "{\"users\":[" USER("") ",{\"guid\":\"B\",\"name\":\"ana\",\"uid\":502}],\"groups\":[]}",
                   "users[1].name: duplicate short name \"ana\""},
        BrokenFile{"ClearPassword", "{\"users\":[" USER(",\"passwordHash\":\"secret\"") "],\"groups\":[]}",
                   "users[0].passwordHash: must be a crypt(3) hash, never a clear password"},
        BrokenFile{
            "MemberNotString",
            "{\"users\":[],\"groups\":[{\"guid\":\"G\",\"name\":\"staff\",\"gid\":20,\"members\":[1]}]}",
            "groups[0].members[0]: expected a string"},
        BrokenFile{"GroupSharesUserGUID",
                   "{\"users\":[" USER("") "],\"groups\":[{\"guid\":\"A\",\"name\":\"staff\",\"gid\":20}]}",
                   "groups[0].guid: duplicate GUID A"},
        BrokenFile{"BadVolume",
                   "{\"users\":[],\"groups\":[],\"bootVolume\":{\"name\":\"HD\",\"capacityBytes\":10,"
                   "\"freeBytes\":11}}",
                   "bootVolume.freeBytes: must lie between 0 and capacityBytes"},
        BrokenFile{"DiskNotAnObject", NO_RECORDS(",\"disk\":[]"), "disk: expected an object, found array"},
        BrokenFile{"TemplateSizeAsText", NO_RECORDS(",\"disk\":{\"homeTemplateBytes\":\"4096\"}"),
                   "disk.homeTemplateBytes: expected an integer, found string"},
        BrokenFile{"NegativeTemplateSize", NO_RECORDS(",\"disk\":{\"homeTemplateBytes\":-1}"),
                   "disk.homeTemplateBytes: must not be negative"},
        BrokenFile{"ScaleAsText", NO_RECORDS(",\"display\":{\"backingScale\":\"2x\"}"),
                   "display.backingScale: expected a number, found string"},
        BrokenFile{"ZeroScale", NO_RECORDS(",\"display\":{\"backingScale\":0}"),
                   "display.backingScale: must be above 0"},
        BrokenFile{"SessionsNotAList", NO_RECORDS(",\"sessions\":{}"),
                   "sessions: expected a list, found object"},
        BrokenFile{"GuestAccessNotBool", NO_RECORDS(",\"fileSharing\":{\"guestAccess\":{\"smb\":1}}"),
                   "fileSharing.guestAccess.smb: expected true or false, found number"},
        BrokenFile{"FamilySettingsNotAnObject", NO_RECORDS(",\"guest\":{\"familySettings\":{\"G\":true}}"),
                   "guest.familySettings.G: expected an object, found boolean"},
        BrokenFile{"PreferenceDomainNotAnObject",
                   NO_RECORDS(",\"preferences\":{\"values\":{\"com.velmora.vestrane\":[]}}"),
                   "preferences.values.com.velmora.vestrane: expected an object, found array"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(BrokenMachineFileMissing, NamesTheFileAndWhyItCannotBeRead) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "a-folder");
    // The reason for the absent file is the system's own error text; a folder gets a message of
    // its own.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"absent.json", "cannot be read: No such file or directory"},
        {"a-folder", "is a folder, not a machine file"},
    };
    for (const auto& [name, problem] : cases) {
        try {
            Machine::load(folder / name);
            // Unlike FAIL, this does not leave the test, so the remaining case still runs.
            ADD_FAILURE() << name;
        } catch (const MachineFileError& error) {
            EXPECT_EQ(std::string(error.what()), (folder / name).string() + ": " + problem);
        }
    }
}

// The lookup by GUID is indexed; every change to the users must show in it at once.
TEST(Machine, LookupByGUIDFollowsAdditionsUpdatesAndRemovals) {
    TemporaryFolder folder;
    auto machine =
        MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).user("ben", "Ben", 502).build();
    // These are copies, so ana can still be used after her record is removed.
    const auto ana = machine->userByName("ana");
    const auto ben = machine->userByName("ben");
    ASSERT_TRUE(ana && ben);
    // Looking up once before the first change means that an index built on demand would exist by
    // now and could go stale.
    ASSERT_EQ(machine->userByGUID(ben->guid)->name, "ben");

    // Removing a record can shift those behind it. An index of positions that isn't renewed would
    // then lead to the wrong user or past the end.
    machine->removeUser(ana->guid);
    EXPECT_FALSE(machine->userByGUID(ana->guid)) << "a removed user is gone";
    EXPECT_EQ(machine->userByGUID(ben->guid)->name, "ben") << "the next user moved up and is still found";

    // Starts as a copy of Ana, so the name, GUID and user ID are replaced to keep the record
    // unique.
    UserData cleo = *ana;
    cleo.name = "cleo";
    cleo.guid = "C1E0C1E0-0000-4000-8000-000000000001";
    cleo.uid = 503;
    machine->addUser(cleo);
    EXPECT_EQ(machine->userByGUID(cleo.guid)->name, "cleo") << "an added user is found";

    auto renamed = *ben;
    renamed.fullName = "Benjamin";
    machine->updateUser(renamed);
    EXPECT_EQ(machine->userByGUID(ben->guid)->fullName, "Benjamin") << "an update is read back";
    EXPECT_FALSE(machine->userByGUID("no-such-guid"));
}

// The readers that look at records and sections in place see what the copies hold.
TEST(Machine, ReadsInPlaceSeeWhatTheCopiesHold) {
    TemporaryFolder folder;
    auto machine =
        MachineBuilder(folder / "root").admin("ana", "Ana Moreau", 501).user("ben", "Ben", 502).build();
    // The whole list is compared, so the visit must also follow the order of users().
    std::vector<UserData> read;
    machine->forEachUser([&](const UserData& user) { read.push_back(user); });
    EXPECT_EQ(read, machine->users());

    const auto ben = machine->userByName("ben");
    ASSERT_TRUE(ben);
    std::optional<UserData> found;
    // The result says whether the user exists. The callback copies the record out, so the
    // comparison doesn't rely on a reference kept after the call.
    EXPECT_TRUE(machine->readUserByGUID(ben->guid, [&](const UserData& user) { found = user; }));
    EXPECT_EQ(found, ben);
    bool called = false;
    EXPECT_FALSE(machine->readUserByGUID("no-such-guid", [&](const UserData&) { called = true; }));
    EXPECT_FALSE(called) << "nothing to read";

    // For a missing section the callback still runs and gets a null pointer, unlike the user
    // reader above, which doesn't call at all. Callbacks here must check before reading.
    bool absent = false;
    machine->readSection<SingleSignOnSection>(
        [&](const SingleSignOnSection* section) { absent = section == nullptr; });
    EXPECT_TRUE(absent) << "the file has no such section";
    SingleSignOnSection section;
    section.users["ben"].enabled = true;
    machine->setSection(section);
    bool enabled = false;
    // Testing the pointer first keeps a missing section a plain failure instead of a crash.
    machine->readSection<SingleSignOnSection>(
        [&](const SingleSignOnSection* stored) { enabled = stored && stored->users.at("ben").enabled; });
    EXPECT_TRUE(enabled);
}
