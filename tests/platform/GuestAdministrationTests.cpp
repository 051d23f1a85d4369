// The write service's guest writes: the guest account, its login switch and
// the family settings in the guest section. Each is checked, saved and
// journalled; a refused authorization or a failed save leaves the machine as
// it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "platform/DirectoryAdministration.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Returns a copy of the first user marked as guest, or nothing if there is none. Callers that read
// through the result directly need a machine that has a guest.
std::optional<UserData> guestOf(const Machine& machine) {
    for (const auto& user : machine.users())
        if (user.guest)
            return user;
    return std::nullopt;
}

// Settings are stored by GUID, so the name is first resolved to a user. A missing section, an
// unknown name and a user without settings all give nothing; state() is what tells an absent
// section from an empty one.
std::optional<json> familySettingsOf(const Machine& machine, const std::string& name) {
    const auto section = machine.section<GuestSection>();
    const auto user = machine.userByName(name);
    if (!section || !user || !section->familySettings.contains(user->guid))
        return std::nullopt;
    return section->familySettings.at(user->guid);
}

// One guest write: the machine it starts from (ana, an administrator, and cleo,
// then whatever `build` adds), the call, and its effect.
struct GuestWrite {
    std::string operation;
    // The text expected in the journal entry: the account with its user ID and the change made,
    // such as "cleo (502): set", or just the name when the account is created.
    std::string target;
    std::function<void(MachineBuilder&)> build;
    std::function<std::optional<PlatformError>(DirectoryAdministration&, const Authorization&,
                                               const Machine&)>
        call;
    // Must be false on the machine as built and true after the call, so that a write which does
    // nothing cannot pass.
    std::function<bool(const Machine&)> tookEffect;
};

const json limits = {{"limitAdultWebsites", true}};

std::vector<GuestWrite> everyGuestWrite() {
    // The rows that switch the login start from the opposite setting, so each call has something
    // to change.
    auto guestWithLogin = [](bool on) { return [on](MachineBuilder& b) { b.guest(on); }; };
    // Looked up when the call runs, because each machine is built anew and the GUID is not known
    // when the table is made.
    auto guestGUID = [](const Machine& m) { return guestOf(m)->guid; };
    return {
        {"createGuestAccount", "Guest", [](MachineBuilder&) {},
         [](auto& d, auto& a, auto&) {
             // This call answers with the account or an error. It is reduced to the optional error
             // the other writes return, where nothing means success.
             const auto made = d.createGuestAccount(a);
             return made ? std::nullopt : std::optional(made.error());
         },
         [](const Machine& m) {
             const auto guest = guestOf(m);
             // A new guest has user ID 201 and its login off; switching the login on is a write of
             // its own.
             return guest && guest->uid == 201 && guest->disabled && guest->name == "Guest";
         }},
        {"setGuestLoginEnabled", "Guest (201): on", guestWithLogin(false),
         [](auto& d, auto& a, auto&) { return d.setGuestLoginEnabled(a, true); },
         [](const Machine& m) { return !guestOf(m)->disabled; }},
        {"setGuestLoginEnabled", "Guest (201): off", guestWithLogin(true),
         [](auto& d, auto& a, auto&) { return d.setGuestLoginEnabled(a, false); },
         [](const Machine& m) { return guestOf(m)->disabled; }},
        {"setFamilySettings", "Guest (201): set", guestWithLogin(true),
         [guestGUID](auto& d, auto& a, auto& m) { return d.setFamilySettings(a, guestGUID(m), limits); },
         [](const Machine& m) { return familySettingsOf(m, "Guest") == limits; }},
        {"setFamilySettings", "Guest (201): cleared",
         [](MachineBuilder& b) { b.guest(true).familySettings(limits); },
         [guestGUID](auto& d, auto& a, auto& m) {
             // Passing no settings clears the stored ones, which the builder has put there for
             // this row.
             return d.setFamilySettings(a, guestGUID(m), std::nullopt);
         },
         [](const Machine& m) { return !familySettingsOf(m, "Guest"); }},
        // Family settings belong to any user, not only the guest.
        {"setFamilySettings", "cleo (502): set", [](MachineBuilder&) {},
         [](auto& d, auto& a, auto& m) { return d.setFamilySettings(a, m.userByName("cleo")->guid, limits); },
         [](const Machine& m) { return familySettingsOf(m, "cleo") == limits; }},
    };
}

class GuestWrites : public ::testing::Test {
protected:
    // The hook is static and would outlast a test that ended early, making the saves of later
    // tests fail.
    void TearDown() override { Machine::setSaveHookForTesting(nullptr); }

    // A fresh machine for the write, saved to its file.
    void start(const GuestWrite& write) {
        // The counter is raised first, so the first machine uses root1 and machine1.json and the
        // next root2 and machine2.json. Tests call start() several times within one temporary
        // folder, and no machine may find files of another.
        MachineBuilder builder(folder / ("root" + std::to_string(++machines)));
        builder.admin("ana", "Ana", 501).user("cleo", "Cleo", 502).loggedIn("ana");
        write.build(builder);
        machine = builder.build();
        machine->setFile(folder / ("machine" + std::to_string(machines) + ".json"));
        // Writes the starting state, so that state() has a file to read and a refused write can be
        // compared with it.
        machine->save();
    }
    std::optional<PlatformError> run(const GuestWrite& write, const Authorization& authorization) {
        DirectoryAdministration service(machine);
        return write.call(service, authorization, *machine);
    }
    JournalEntry lastEntry() const {
        const auto entry = machine->journal().last();
        // An empty journal gives a blank entry, so a missing record shows up as a failed
        // comparison and not as a read through an empty optional.
        return entry ? *entry : JournalEntry{};
    }
    // The records (in GUID order) with the sections, and the file on disk.
    json state() const {
        json records = machine->toJson();
        // Undoing a write may leave the records in another order, which does not count as a
        // change. The file is compared as text, so there a new order would count.
        for (const auto* key : {"users", "groups"})
            std::sort(records[key].begin(), records[key].end(),
                      [](const json& a, const json& b) { return a["guid"] < b["guid"]; });
        return {{"records", records}, {"file", readFile(machine->file())}};
    }

    TemporaryFolder folder;
    int machines = 0;
    std::shared_ptr<Machine> machine;
    const Authorization ana = MachineBuilder::authorizationFor("ana");
};

TEST_F(GuestWrites, EveryGuestWriteTakesEffectIsSavedAndIsJournalledWithWhoWhatAndResult) {
    for (const auto& write : everyGuestWrite()) {
        SCOPED_TRACE(write.operation + " " + write.target);
        start(write);
        // Guards the test itself: if the effect were already there, the checks after the call
        // would prove nothing.
        ASSERT_FALSE(write.tookEffect(*machine));
        const auto error = run(write, ana);
        ASSERT_FALSE(error) << error->localizedDescription;
        EXPECT_TRUE(write.tookEffect(*machine));
        // Loads a second machine from the file, so the effect is seen on disk as soon as the call
        // has returned and not just in memory.
        EXPECT_TRUE(write.tookEffect(*Machine::load(machine->file()))) << "saved before answering";
        // Building and saving the machine leave no entries, so the single one comes from the
        // write.
        ASSERT_EQ(machine->journal().size(), 1u);
        const auto entry = lastEntry();
        EXPECT_EQ(entry.who, "ana");
        EXPECT_EQ(entry.operation, write.operation);
        EXPECT_EQ(entry.target, write.target);
        EXPECT_EQ(entry.result(), "ok");
    }
}

TEST_F(GuestWrites, EveryGuestWriteIsRefusedWithoutAnAdministratorAndWritesNothing) {
    // Each pair holds the name the journal should record and the authorization. The name is
    // recorded even when the password is wrong, and is empty when no credentials are given.
    const std::vector<std::pair<std::string, Authorization>> refused{
        {"ana", Authorization({}, {{"username", {Secret("ana")}}, {"password", {Secret("wrong")}}})},
        {"cleo", MachineBuilder::authorizationFor("cleo")}, // right password, not an administrator
        {"", Authorization({}, {})},
    };
    for (const auto& write : everyGuestWrite())
        for (const auto& [who, authorization] : refused) {
            SCOPED_TRACE(who + " " + write.operation + " " + write.target);
            start(write);
            const auto before = state();
            const auto error = run(write, authorization);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, authorization_status::denied);
            // The refusal is journalled all the same, so the journal is not part of what state()
            // compares.
            EXPECT_EQ(state(), before);
            const auto entry = lastEntry();
            EXPECT_EQ(entry.who, who);
            EXPECT_EQ(entry.operation, write.operation);
            EXPECT_EQ(entry.target, write.target);
            // Fatal, because the next line reads through the entry's error, which a successful
            // entry does not have.
            ASSERT_FALSE(entry.succeeded());
            EXPECT_EQ(entry.error->code, authorization_status::denied);
        }
}

TEST_F(GuestWrites, AFailedSaveTakesEveryGuestWriteBackAndReturnsTheError) {
    for (const auto& write : everyGuestWrite()) {
        SCOPED_TRACE(write.operation + " " + write.target);
        start(write);
        const auto before = state();
        // Set only after start(), which saves the machine itself and would throw here. The
        // exception has to come back from the service as an error with the code saveFailed.
        Machine::setSaveHookForTesting([](const fs::path&) { throw std::runtime_error("disk full"); });
        const auto error = run(write, ana);
        // Cleared before the assertions, since one that fails leaves the test at once and the next
        // round's start() needs a working save.
        Machine::setSaveHookForTesting(nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, directory_status::saveFailed);
        // The change is made in memory as well, so a failed save has to undo it there; an
        // untouched file is not enough.
        EXPECT_FALSE(write.tookEffect(*machine));
        EXPECT_EQ(state(), before) << "an absent guest section stays absent";
        const auto entry = lastEntry();
        EXPECT_EQ(entry.who, "ana");
        EXPECT_EQ(entry.operation, write.operation);
        ASSERT_FALSE(entry.succeeded());
        EXPECT_EQ(entry.error->code, directory_status::saveFailed);
    }
}

TEST_F(GuestWrites, AnExistingGuestIsKeptAndUnchangedSettingsAreNotWritten) {
    // Only `build` is used by start(), so the name, target, call and effect stay empty and must
    // not be called.
    start({"", "", [](MachineBuilder& b) { b.guest(true).familySettings(limits); }, {}, {}});
    const auto before = state();
    const auto guest = *guestOf(*machine);
    DirectoryAdministration service(machine);
    const auto kept = service.createGuestAccount(ana);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, guest);
    // The login is already on and the settings are already these, so both calls succeed, shown by
    // the absence of an error, and leave the file as it was.
    EXPECT_FALSE(service.setGuestLoginEnabled(ana, true));
    EXPECT_FALSE(service.setFamilySettings(ana, guest.guid, limits));
    EXPECT_EQ(state(), before);
    // The three users are ana, cleo and the one guest; a second guest would make four.
    EXPECT_EQ(machine->users().size(), 3u);
    // Each of the three calls is journalled as a success although none of them changed anything.
    EXPECT_EQ(machine->journal().size(), 3u);
    EXPECT_TRUE(lastEntry().succeeded());
}

TEST_F(GuestWrites, GuestWritesThatCannotBeMadeAreRefusedAndChangeNothing) {
    struct Case {
        std::string title;
        std::function<void(MachineBuilder&)> build;
        std::function<std::optional<PlatformError>(DirectoryAdministration&, const Machine&)> call;
        // Expected twice: in the returned error and in the error of the journal entry.
        int code;
    };
    const Authorization& admin = ana;
    const std::vector<Case> cases{
        {"login without a guest account", [](MachineBuilder&) {},
         [&](auto& d, auto&) { return d.setGuestLoginEnabled(admin, true); }, directory_status::notFound},
        {"settings of no user", [](MachineBuilder&) {},
         [&](auto& d, auto&) { return d.setFamilySettings(admin, "NO-SUCH-GUID", limits); },
         directory_status::notFound},
        {"the guest's user ID taken", [](MachineBuilder& b) { b.user("porter", "Porter", 201); },
         [&](auto& d, auto&) {
             // porter already has user ID 201, the one the guest account takes, so creation fails
             // and no other number is tried.
             const auto made = d.createGuestAccount(admin);
             return made ? std::nullopt : std::optional(made.error());
         },
         directory_status::idTaken},
        {"the guest's name taken", [](MachineBuilder& b) { b.group("Guest", "Guests", 700); },
         [&](auto& d, auto&) {
             // The name is held by a group and not by a user, so the check has to cover both kinds
             // of record.
             const auto made = d.createGuestAccount(admin);
             return made ? std::nullopt : std::optional(made.error());
         },
         directory_status::nameTaken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        start({"", "", c.build, {}, {}});
        const auto before = state();
        DirectoryAdministration service(machine);
        const auto error = c.call(service, *machine);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code);
        EXPECT_EQ(lastEntry().error->code, c.code);
        EXPECT_EQ(state(), before);
    }
}

} // namespace
