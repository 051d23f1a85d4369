// The directory's write service: every write checks the administrator, takes
// effect, is saved, and is journalled; a failed step or save leaves the machine
// as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "foundation/Log.h"
#include "platform/DirectoryAdministration.h"
#include "support/TestSupport.h"

using namespace pane;
using namespace pane::testing;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {
using Call = std::function<std::optional<PlatformError>(DirectoryAdministration&, const Authorization&)>;

// Packs a name and password into an authorization without checking them, so the tests can also
// build wrong ones.
Authorization authorizationFor(const std::string& name, const std::string& password) {
    return Authorization({}, {{"username", {Secret(name)}}, {"password", {Secret(password)}}});
}

// Ana is the administrator and cleo an ordinary user in staff, with choir nested in staff and band
// apart from it. Each group and membership is there for some write to change, and the IDs appear
// in the expected journal targets.
class DirectoryWrites : public ::testing::Test {
protected:
    void SetUp() override {
        // The machine's root is a folder inside the temporary one, and machine.json lies beside
        // it. A test can therefore delete the root without touching the file, and can notice a
        // path that climbs out of the root.
        machine = MachineBuilder(folder / "root")
                      .admin("ana", "Ana", 501)
                      .user("cleo", "Cleo", 502)
                      .group("staff", "Staff", 20, {"cleo"})
                      .group("band", "Band", 501)
                      .group("choir", "Choir", 502)
                      .loggedIn("ana")
                      .build();
        // Nested groups are listed by GUID, which exists only after the build, so choir is added
        // to staff afterwards. This goes straight to the machine and leaves the journal empty.
        auto staff = *machine->groupByName("staff");
        staff.nestedGroups.push_back(guidOfGroup("choir"));
        machine->updateGroup(staff);
        machine->setFile(folder / "machine.json");
        // Saving here gives the tests that compare files a starting version.
        machine->save();
    }
    // The hook belongs to the class and not to one machine, so it must be cleared even when a test
    // stops early.
    void TearDown() override { Machine::setSaveHookForTesting(nullptr); }

    // A new service for each call is enough, because the records, file and journal belong to the
    // shared machine.
    DirectoryAdministration directory() { return DirectoryAdministration(machine); }
    std::string guidOf(const std::string& user) const { return machine->userByName(user)->guid; }
    std::string guidOfGroup(const std::string& group) const { return machine->groupByName(group)->guid; }
    // An empty journal gives a blank entry, so a comparison fails instead of a missing value being
    // dereferenced.
    JournalEntry lastEntry() const {
        const auto entry = machine->journal().last();
        return entry ? *entry : JournalEntry{};
    }
    std::vector<std::string> membersOf(const std::string& group) const {
        return machine->groupByName(group)->members;
    }

    // The records (in GUID order: a record taken back may come last), the file
    // on disk and every folder under the root.
    json state() const {
        // Two states are equal when the records, the text of the saved file and the folders on
        // disk are equal. A write that was taken back in memory but left a folder or a changed
        // file is therefore still caught. The journal is not compared, since refused writes add to
        // it.
        json records = machine->toJson();
        for (const auto* key : {"users", "groups"})
            std::sort(records[key].begin(), records[key].end(),
                      [](const json& a, const json& b) { return a["guid"] < b["guid"]; });
        json folders = json::array();
        for (const auto& entry : fs::recursive_directory_iterator(folder.path()))
            if (entry.is_directory())
                folders.push_back(entry.path().lexically_relative(folder.path()).string());
        std::sort(folders.begin(), folders.end());
        return {{"records", records}, {"file", readFile(machine->file())}, {"folders", folders}};
    }

    TemporaryFolder folder;
    std::shared_ptr<Machine> machine;
    CapturingLogSink log;
    const Authorization ana = authorizationFor("ana", "ana-pw");
};

// One call of every write, with the effect it must have on the fixture's machine.
struct Write {
    // operation and target are the exact texts expected in the journal. call returns no value on
    // success. tookEffect has to be false on the fixture's machine and true after the call, or the
    // write proves nothing.
    std::string operation;
    std::string target;
    Call call;
    std::function<bool(const Machine&)> tookEffect;
};

// The GUIDs are looked up on the given machine and copied into the lambdas, so the list fits that
// machine and has to be made again for a rebuilt one.
std::vector<Write> everyWrite(const Machine& machine) {
    const auto cleo = machine.userByName("cleo")->guid;
    const auto ana = machine.userByName("ana")->guid;
    const auto staff = machine.groupByName("staff")->guid;
    const auto band = machine.groupByName("band")->guid;
    const auto choir = machine.groupByName("choir")->guid;
    auto isIn = [](const std::vector<std::string>& list, const std::string& entry) {
        return std::find(list.begin(), list.end(), entry) != list.end();
    };
    // Targets name a record with its ID, such as "cleo (502)", then the changed fields, or the
    // group for a membership. Making cleo an administrator is journalled as addUserToGroup in
    // admin (80), so that operation appears twice and is told apart by its target.
    return {
        {"createUser", "dana",
         [](auto& d, auto& a) {
             NewUser user;
             user.name = "dana";
             user.fullName = "Dana Reyes";
             user.password = Secret("dana-pw");
             auto made = d.createUser(a, user);
             // createUser returns the new user or an error, and this reduces it to the optional
             // error that the other writes return.
             return made ? std::nullopt : std::optional(made.error());
         },
         [](const Machine& m) { return m.userByName("dana").has_value(); }},
        {"updateUser", "cleo (502): fullName, shell",
         [cleo](auto& d, auto& a) {
             UserChanges changes;
             changes.fullName = "Cleo Vance";
             // Two fields are changed so that the journal's list of changed fields is tested with
             // more than one name.
             changes.shell = "/bin/bash";
             return d.updateUser(a, cleo, changes);
         },
         [](const Machine& m) {
             const auto user = m.userByName("cleo");
             return user->fullName == "Cleo Vance" && user->shell == "/bin/bash";
         }},
        {"deleteUser", "cleo (502)", [cleo](auto& d, auto& a) { return d.deleteUser(a, cleo); },
         [](const Machine& m) { return !m.userByName("cleo"); }},
        {"createHomeFolder", "cleo (502)", [cleo](auto& d, auto& a) { return d.createHomeFolder(a, cleo); },
         [](const Machine& m) { return fs::is_directory(m.rootFolder() / "Users" / "cleo"); }},
        {"createGroup", "band2",
         [](auto& d, auto& a) {
             auto made = d.createGroup(a, NewGroup{"band2", "Second Band", std::nullopt});
             return made ? std::nullopt : std::optional(made.error());
         },
         [](const Machine& m) { return m.groupByName("band2").has_value(); }},
        {"updateGroup", "band (501): name, realName",
         [band](auto& d, auto& a) {
             return d.updateGroup(a, band, GroupChanges{"brass", "Brass", std::nullopt, std::nullopt});
         },
         [](const Machine& m) { return m.groupByName("brass") && !m.groupByName("band"); }},
        {"deleteGroup", "choir (502)", [choir](auto& d, auto& a) { return d.deleteGroup(a, choir); },
         [](const Machine& m) {
             // Deleting a group also has to take its GUID out of the groups that contained it.
             return !m.groupByName("choir") && m.groupByName("staff")->nestedGroups.empty();
         }},
        {"addUserToGroup", "ana (501) in staff (20)",
         [ana, staff](auto& d, auto& a) { return d.addUserToGroup(a, staff, ana); },
         [isIn](const Machine& m) { return isIn(m.groupByName("staff")->members, "ana"); }},
        {"removeUserFromGroup", "cleo (502) in staff (20)",
         [cleo, staff](auto& d, auto& a) { return d.removeUserFromGroup(a, staff, cleo); },
         [](const Machine& m) { return m.groupByName("staff")->members.empty(); }},
        {"addGroupToGroup", "band (501) in staff (20)",
         [band, staff](auto& d, auto& a) { return d.addGroupToGroup(a, staff, band); },
         [isIn, band](const Machine& m) { return isIn(m.groupByName("staff")->nestedGroups, band); }},
        {"removeGroupFromGroup", "choir (502) in staff (20)",
         [choir, staff](auto& d, auto& a) { return d.removeGroupFromGroup(a, staff, choir); },
         [](const Machine& m) { return m.groupByName("staff")->nestedGroups.empty(); }},
        {"addUserToGroup", "cleo (502) in admin (80)",
         [cleo](auto& d, auto& a) { return d.setAdministrator(a, cleo, true); },
         [](const Machine& m) { return m.isAdministrator("cleo"); }},
        {"setPassword", "cleo (502)",
         [cleo](auto& d, auto& a) { return d.setPassword(a, cleo, Secret("new cleo secret")); },
         [](const Machine& m) { return m.verifyPassword("cleo", "new cleo secret"); }},
    };
}

// Besides the plain passwords this looks for "$6$", the start of a SHA-512 crypt(3) hash, so a
// hash in a log line counts as a leak too.
bool mentionsASecret(const std::string& text) {
    for (const std::string secret : {"ana-pw", "cleo-pw", "dana-pw", "new cleo secret", "$6$"})
        if (text.find(secret) != std::string::npos)
            return true;
    return false;
}
} // namespace

TEST_F(DirectoryWrites, EveryWriteTakesEffectIsSavedAndIsJournalledWithWhoWhatAndResult) {
    // This outer list provides the names of the writes; its calls hold GUIDs of the first machine
    // and are not run.
    for (const auto& write : everyWrite(*machine)) {
        SCOPED_TRACE(write.operation + " " + write.target);
        // Each write on a fresh copy of the fixture's machine.
        fs::remove_all(folder / "root");
        // Builds a new machine and saves it over machine.json, so the writes do not build on one
        // another. In a shared machine, deleting cleo would break the later writes to cleo.
        SetUp();
        // The rebuilt machine is a new one, so the list is made again to get GUIDs that belong to
        // it.
        const auto writes = everyWrite(*machine);
        const auto& fresh = *std::find_if(writes.begin(), writes.end(), [&](const Write& w) {
            // The operation alone is not enough, because addUserToGroup occurs with two targets.
            return w.operation == write.operation && w.target == write.target;
        });
        // Guards against a check that is true from the start.
        ASSERT_FALSE(fresh.tookEffect(*machine));
        auto service = directory();
        const auto error = fresh.call(service, ana);
        ASSERT_FALSE(error) << error->localizedDescription;
        EXPECT_TRUE(fresh.tookEffect(*machine));
        // Loads a second machine from the file, so an effect that exists in memory alone fails
        // here.
        EXPECT_TRUE(fresh.tookEffect(*Machine::load(machine->file()))) << "saved before answering";
        // One call makes one entry, and building the fixture makes none.
        ASSERT_EQ(machine->journal().size(), 1u);
        const auto entry = lastEntry();
        EXPECT_EQ(entry.who, "ana");
        EXPECT_EQ(entry.operation, fresh.operation);
        EXPECT_EQ(entry.target, fresh.target);
        EXPECT_TRUE(entry.succeeded());
        EXPECT_EQ(entry.result(), "ok");
    }
    for (const auto& record : log.records())
        EXPECT_FALSE(mentionsASecret(record.message)) << record.message;
}

TEST_F(DirectoryWrites, EveryWriteIsRefusedWithoutAnAdministratorAndTheRefusalIsJournalled) {
    // Gives 502, which the last case pairs with ana's name and correct password. A user ID that
    // does not belong to the named user is enough for a refusal.
    const auto cleoID = std::to_string(machine->userByName("cleo")->uid);
    // The first part of each pair is the name the journal should give: the claimed name where it
    // can be read, even if the user does not exist, and an empty one otherwise.
    const std::vector<std::pair<std::string, Authorization>> refused{
        {"ana", authorizationFor("ana", "wrong")},
        {"cleo", authorizationFor("cleo", "cleo-pw")}, // right password, not an administrator
        {"nobody", authorizationFor("nobody", "nobody-pw")},
        {"", Authorization({}, {})},
        {"ana", Authorization({}, {{"username", {Secret("ana")}}})},
        // Without a reference its items cannot be read, not even the name.
        {"", Authorization({}, {{"username", {Secret("ana")}}, {"password", {Secret("ana-pw")}}}, false)},
        {"ana", Authorization({}, {{"username", {Secret("ana")}},
                                   {"password", {Secret("ana-pw")}},
                                   {"uid", {Secret(cleoID)}}})},
    };
    // Taken once for the whole run: seven authorizations times thirteen writes make 91 attempts,
    // and together they may change nothing.
    const auto before = state();
    for (const auto& [who, authorization] : refused)
        for (const auto& write : everyWrite(*machine)) {
            SCOPED_TRACE(who + " " + write.operation + " " + write.target);
            auto service = directory();
            const auto error = write.call(service, authorization);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->code, authorization_status::denied);
            const auto entry = lastEntry();
            EXPECT_EQ(entry.who, who);
            EXPECT_EQ(entry.operation, write.operation);
            // The target is as complete as for a successful write, so a refusal still says what
            // was attempted.
            EXPECT_EQ(entry.target, write.target);
            ASSERT_FALSE(entry.succeeded());
            EXPECT_EQ(entry.error->code, authorization_status::denied);
        }
    EXPECT_EQ(state(), before);
}

TEST_F(DirectoryWrites, AFailedSaveTakesEveryWriteBackAndReturnsTheError) {
    // One machine serves the whole loop, unlike in the success test, because each write has to be
    // undone before the next begins.
    for (const auto& write : everyWrite(*machine)) {
        SCOPED_TRACE(write.operation + " " + write.target);
        const auto before = state();
        // The exception stands for a full disk, and its text has to reach the caller in the
        // error's description.
        Machine::setSaveHookForTesting([](const fs::path&) { throw std::runtime_error("disk full"); });
        auto service = directory();
        const auto error = write.call(service, ana);
        // Cleared before the checks, since a failed ASSERT leaves the test at once.
        Machine::setSaveHookForTesting(nullptr);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, directory_status::saveFailed);
        EXPECT_NE(error->localizedDescription.find("disk full"), std::string::npos);
        EXPECT_FALSE(write.tookEffect(*machine));
        // Covers the home folders too: a createUser or createHomeFolder that failed on saving may
        // leave no directory behind.
        EXPECT_EQ(state(), before);
        const auto entry = lastEntry();
        EXPECT_EQ(entry.who, "ana");
        EXPECT_EQ(entry.operation, write.operation);
        ASSERT_FALSE(entry.succeeded());
        EXPECT_EQ(entry.error->code, directory_status::saveFailed);
    }
}

TEST_F(DirectoryWrites, AChangeListenerThatThrowsAfterTheStoreHasEveryWriteTakenBack) {
    const auto before = state();
    // The returned number is what removeChangeListener needs at the end.
    const int failing =
        machine->addChangeListener([](const MachineChange&) { throw std::runtime_error("busy"); });
    for (const auto& write : everyWrite(*machine)) {
        if (write.operation == "createHomeFolder")
            continue; // changes no record: no listener is told
        SCOPED_TRACE(write.operation + " " + write.target);
        auto service = directory();
        const auto error = write.call(service, ana);
        ASSERT_TRUE(error);
        // The code is refused and not saveFailed, so a caller can tell a listener's failure from
        // that of the file.
        EXPECT_EQ(error->code, directory_status::refused);
        EXPECT_FALSE(write.tookEffect(*machine));
        // The state holds the file's text as well, so disk and memory must both be back at the
        // start.
        EXPECT_EQ(state(), before);
        EXPECT_FALSE(lastEntry().succeeded());
    }
    machine->removeChangeListener(failing);
}

TEST_F(DirectoryWrites, AMachineFileThatCannotBeReplacedLeavesNoUserAndNoHomeFolder) {
    // A folder where the file goes: the rename over it fails, whoever runs the test.
    const auto blocked = folder / "blocked";
    // The inner folder makes the target a directory that is not empty, which a rename cannot
    // replace.
    fs::create_directories(blocked / "inside");
    machine->setFile(blocked);
    NewUser user;
    user.name = "dana";
    // Asking for administrator rights adds a membership to the creation, so there is one more step
    // to undo.
    user.administrator = true;
    const auto made = directory().createUser(ana, user);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, directory_status::saveFailed);
    EXPECT_FALSE(machine->userByName("dana"));
    EXPECT_FALSE(machine->isAdministrator("dana"));
    EXPECT_EQ(membersOf("admin"), std::vector<std::string>{"ana"});
    // The fixture has no Users folder, so its absence shows that the parent made on the way was
    // removed along with the home folder.
    EXPECT_FALSE(fs::exists(folder / "root" / "Users")) << "the folders it made are gone";
}

TEST_F(DirectoryWrites, ANewUserGetsTheNextIDAHashItsHomeFolderAndAdminMembershipWhenAsked) {
    NewUser request;
    request.name = "dana";
    request.fullName = "Dana Reyes";
    request.password = Secret("dana-pw");
    request.administrator = true;
    const auto made = directory().createUser(ana, request);
    ASSERT_TRUE(made) << made.error().localizedDescription;
    // IDs 501 and 502 belong to ana and cleo.
    EXPECT_EQ(made->uid, 503);
    EXPECT_EQ(made->home, "/Users/dana");
    // The user returned is the stored one, including the values that the service filled in.
    EXPECT_TRUE(machine->userByName("dana") == *made);
    EXPECT_TRUE(machine->verifyPassword("dana", "dana-pw"));
    EXPECT_TRUE(machine->isAdministrator("dana"));
    EXPECT_TRUE(fs::is_directory(folder / "root" / "Users" / "dana"));
    EXPECT_FALSE(mentionsASecret(lastEntry().target));
    // The saved file must not contain the password in plain text.
    EXPECT_EQ(readFile(machine->file()).find("dana-pw"), std::string::npos);

    // The next one takes the next free ID.
    request.name = "eve";
    request.administrator = false;
    EXPECT_EQ(directory().createUser(ana, request)->uid, 504);
}

TEST_F(DirectoryWrites, RefusedNewUsersChangeNothing) {
    // One refused request with the error it should give; fields left empty are for the service to
    // choose.
    struct Case {
        std::string name;
        std::optional<std::int64_t> uid;
        std::optional<std::string> home;
        std::string password;
        int code;
    };
    // Names with a capital letter or a slash are invalid. User names also clash with group names,
    // as staff shows, and 502 is cleo's ID.
    const std::vector<Case> cases{
        {"Dana", {}, {}, "pw", directory_status::invalidName},
        {"da/na", {}, {}, "pw", directory_status::invalidName},
        {"cleo", {}, {}, "pw", directory_status::nameTaken},
        {"staff", {}, {}, "pw", directory_status::nameTaken},
        {"dana", 502, {}, "pw", directory_status::idTaken},
        {"dana", {}, "/../../escape", "pw", directory_status::outsideRoot},
        // Longer than crypt(3) accepts: hashing fails, and nothing is left.
        {"dana", {}, {}, std::string(600, 'x'), directory_status::passwordFailed},
    };
    const auto before = state();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.code));
        NewUser request;
        request.name = c.name;
        request.uid = c.uid;
        request.home = c.home;
        request.password = Secret(c.password);
        // With rights requested as well, a request that was half carried out would also show in
        // the admin group.
        request.administrator = true;
        const auto made = directory().createUser(ana, request);
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error().code, c.code);
        // The journal gets the same code as the caller.
        EXPECT_EQ(lastEntry().error->code, c.code);
        EXPECT_EQ(state(), before);
    }
    // Two steps up from the root lead to the parent of the temporary folder, so a home folder that
    // got out would be there.
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape"));
}

TEST_F(DirectoryWrites, ARenameCarriesTheMembershipsAndClashesAreRefused) {
    const auto cleo = guidOf("cleo");
    UserChanges rename;
    rename.name = "cleo2";
    ASSERT_FALSE(directory().updateUser(ana, cleo, rename));
    // Members are stored by name, so a rename has to rewrite the groups; otherwise cleo2 would
    // drop out of staff.
    EXPECT_EQ(membersOf("staff"), std::vector<std::string>{"cleo2"});
    // The journal names the user as it was before the change.
    EXPECT_EQ(lastEntry().target, "cleo (502): name");

    struct Case {
        UserChanges changes;
        int code;
    };
    // The user is called cleo2 by now, and the GUID taken above still finds it. 501 is ana's ID,
    // and the picture path is held inside the root just as the home folder is.
    std::vector<Case> cases(5);
    cases[0].changes.name = "ana";
    cases[0].code = directory_status::nameTaken;
    cases[1].changes.name = "Not Valid";
    cases[1].code = directory_status::invalidName;
    cases[2].changes.uid = 501;
    cases[2].code = directory_status::idTaken;
    cases[3].changes.home = "/../outside";
    cases[3].code = directory_status::outsideRoot;
    cases[4].changes.picture = "/../../picture.png";
    cases[4].code = directory_status::outsideRoot;
    const auto before = state();
    for (const auto& c : cases) {
        const auto error = directory().updateUser(ana, cleo, c.changes);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, c.code);
    }
    EXPECT_EQ(state(), before);
    // An unknown GUID is an error of its own, and not a change that silently does nothing.
    const auto missing = directory().updateUser(ana, "NO-SUCH-GUID", rename);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->code, directory_status::notFound);
}

TEST_F(DirectoryWrites, ADeletedUserLeavesItsGroupsAndItsHomeFolderStays) {
    // Made by hand, since the fixture's users have no folders on disk.
    fs::create_directories(folder / "root" / "Users" / "cleo");
    // Puts cleo into a second group, so the deletion has more than one membership to clear.
    ASSERT_FALSE(directory().setAdministrator(ana, guidOf("cleo"), true));
    ASSERT_FALSE(directory().deleteUser(ana, guidOf("cleo")));
    EXPECT_TRUE(membersOf("staff").empty());
    EXPECT_EQ(membersOf("admin"), std::vector<std::string>{"ana"});
    EXPECT_TRUE(fs::is_directory(folder / "root" / "Users" / "cleo"));
}

TEST_F(DirectoryWrites, NewGroupsTakeTheNextFreeIDFrom501AndTheAdminGroupStays) {
    // Band has 501 and choir 502. The lower IDs of staff and admin, 20 and 80, do not affect the
    // count.
    EXPECT_EQ(directory().nextFreeGroupID(), 503);
    const auto made = directory().createGroup(ana, NewGroup{"band2", "Band 2", std::nullopt});
    ASSERT_TRUE(made);
    EXPECT_EQ(made->gid, 503);
    // An ID that is asked for is not replaced by a free one: 20 belongs to staff, so the request
    // fails.
    const auto taken = directory().createGroup(ana, NewGroup{"band3", "", 20});
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().code, directory_status::idTaken);

    const auto admin = guidOfGroup("admin");
    // Administrators are found through this group, so renaming or deleting it would leave the
    // machine without one. Even an administrator is refused.
    const auto renamed = directory().updateGroup(ana, admin, GroupChanges{"wheel2", {}, {}, {}});
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->code, directory_status::refused);
    const auto deleted = directory().deleteGroup(ana, admin);
    ASSERT_TRUE(deleted);
    EXPECT_EQ(deleted->code, directory_status::refused);
    EXPECT_TRUE(machine->isAdministrator("ana"));
}

TEST_F(DirectoryWrites, AGroupNeverEndsUpInsideItselfAndRepeatedMembershipsChangeNothing) {
    const auto staff = guidOfGroup("staff");
    const auto choir = guidOfGroup("choir");
    // The first pair puts staff into itself. The second closes a circle, since staff already
    // contains choir.
    for (const auto& [outer, inner] : {std::pair{staff, staff}, std::pair{choir, staff}}) {
        const auto error = directory().addGroupToGroup(ana, outer, inner);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, directory_status::refused);
    }
    const auto file = readFile(machine->file());
    // Cleo is already in staff and ana is not, so neither call has anything to do. Both still
    // count as successes and leave the file's text as it was.
    EXPECT_FALSE(directory().addUserToGroup(ana, staff, guidOf("cleo")));
    EXPECT_FALSE(directory().removeUserFromGroup(ana, staff, guidOf("ana")));
    EXPECT_EQ(membersOf("staff"), std::vector<std::string>{"cleo"});
    EXPECT_TRUE(lastEntry().succeeded());
    EXPECT_EQ(readFile(machine->file()), file);
}

TEST_F(DirectoryWrites, PasswordsAreSetByAnAdministratorOrChangedWithTheOldOne) {
    const auto cleo = guidOf("cleo");
    // Hashing fails at this length, and the check below shows that the old password is kept.
    const auto tooLong = directory().setPassword(ana, cleo, Secret(std::string(600, 'x')));
    ASSERT_TRUE(tooLong);
    EXPECT_EQ(tooLong->code, directory_status::passwordFailed);
    EXPECT_TRUE(machine->verifyPassword("cleo", "cleo-pw"));

    // This call takes no authorization: the old password is the proof, and a wrong one is denied
    // like a failed login.
    const auto wrongOld = directory().changePassword(cleo, Secret("guess"), Secret("mine"));
    ASSERT_TRUE(wrongOld);
    EXPECT_EQ(wrongOld->code, authorization_status::denied);
    // The journal names the user as the one acting, because no administrator is involved.
    EXPECT_EQ(lastEntry().who, "cleo");
    EXPECT_TRUE(machine->verifyPassword("cleo", "cleo-pw"));

    ASSERT_FALSE(directory().changePassword(cleo, Secret("cleo-pw"), Secret("mine")));
    EXPECT_TRUE(machine->verifyPassword("cleo", "mine"));
    EXPECT_FALSE(machine->verifyPassword("cleo", "cleo-pw"));
    const auto entry = lastEntry();
    EXPECT_EQ(entry.who, "cleo");
    EXPECT_EQ(entry.operation, "changePassword");
    EXPECT_EQ(entry.target, "cleo (502)");
    EXPECT_TRUE(entry.succeeded());
    // The whole file is searched, so the new password chosen here must be a word that does not
    // occur in another value.
    EXPECT_EQ(readFile(machine->file()).find("mine"), std::string::npos);
}

TEST_F(DirectoryWrites, AHomeFolderOutsideTheRootIsRefused) {
    auto cleo = *machine->userByName("cleo");
    cleo.home = "/../../escape";
    // Sets the path on the machine directly, because updateUser of the service would refuse it.
    // The folder is thus checked again when it is made, whatever the record says.
    machine->updateUser(cleo);
    const auto error = directory().createHomeFolder(ana, cleo.guid);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, directory_status::outsideRoot);
    EXPECT_FALSE(fs::exists(folder.path().parent_path() / "escape"));
}

TEST_F(DirectoryWrites, AuthorizeAcceptsOnlyAnAdministratorAndNamesItsUserID) {
    const auto accepted = directory().authorize("ana", Secret("ana-pw"));
    ASSERT_TRUE(accepted);
    // The caller passes in the list to be filled; the accepted authorization has gained the user's
    // ID as text, which the given name and password did not include.
    std::vector<Secret> uid;
    (*accepted)->copyInfo("uid", uid);
    ASSERT_EQ(uid.size(), 1u);
    EXPECT_EQ(uid[0].reveal(), "501");
    // Cleo's password is right, but she is no administrator; ana is one, but the password is
    // wrong.
    EXPECT_FALSE(directory().authorize("cleo", Secret("cleo-pw")));
    EXPECT_FALSE(directory().authorize("ana", Secret("nope")));
    EXPECT_EQ(machine->journal().size(), 0u) << "asking is no write";
}

TEST_F(DirectoryWrites, WritesFromSeveralThreadsEachGetTheirOwnUserID) {
    constexpr int perThread = 3;
    // Each thread appends to its own list, so the lists need no lock; the machine is what the
    // threads share.
    std::vector<std::vector<std::int64_t>> made(2);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < made.size(); ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i) {
                NewUser request;
                // Gives distinct names from user0x0 to user1x2, so a clash can come from the IDs
                // alone.
                request.name = "user" + std::to_string(t) + "x" + std::to_string(i);
                if (auto user = DirectoryAdministration(machine).createUser(ana, request))
                    made[t].push_back(user->uid);
            }
        });
    for (auto& thread : threads)
        thread.join();
    std::set<std::int64_t> uids;
    for (const auto& list : made)
        uids.insert(list.begin(), list.end());
    // A set drops duplicates, so six entries mean that no two users received the same ID.
    EXPECT_EQ(uids.size(), 2u * perThread);
    // The two users of the fixture plus six new ones make eight, so no creation was lost to
    // another thread's write.
    EXPECT_EQ(machine->users().size(), 2u + 2u * perThread);
    EXPECT_EQ(machine->journal().size(), 2u * perThread);
}
