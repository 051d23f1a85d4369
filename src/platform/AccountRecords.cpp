/*
 * Answers questions about users and groups through records that fetch their entry again by GUID
 * when the machine's revision has moved. Lookups copy an entry into a record; most accessors then
 * go through read(), which refreshes the snapshot, lays held writes over a copy of it and runs a
 * small function on the result. Administrator status is not part of the entry: it is worked out by
 * walking the admin group and the groups nested in it, and cached beside the user data.
 */
#include "platform/AccountRecords.h"

#include <functional>
#include <unordered_set>
#include <utility>

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/RecordWrites.h"

namespace pane {

std::optional<std::string> DirectoryRecord::generatedUID() const {
    auto guid = this->guid();
    if (guid.empty())
        return std::nullopt;
    return guid;
}

bool DirectoryRecord::isEqual(const DirectoryRecord& other) const {
    if (this == &other)
        return true;
    // owner_before compares the shared owners behind the weak pointers without locking them. Two
    // records of one machine therefore stay equal after it is destroyed, when machine() would give
    // null for every record and could not tell machines apart.
    const bool sameMachine = !machine_.owner_before(other.machine_) && !other.machine_.owner_before(machine_);
    return type_ == other.type_ && guid() == other.guid() && sameMachine;
}

std::size_t DirectoryRecord::hash() const {
    // Equal records have equal GUIDs and so equal hashes; a user and a group with the same GUID
    // collide here, but isEqual separates them by type. The value changes when adoptGUID runs, so
    // a record must not sit in a hashed container across that call.
    return std::hash<std::string>{}(guid());
}

// Users.

namespace {
// The short names of the administrators, read once for many records: members of
// the admin group itself, and members of groups nested in it (at any depth).
struct AdministratorNames {
    std::unordered_set<std::string> direct;
    std::unordered_set<std::string> nested;

    // A name found only in nested gives {true, false}; one in direct gives {true, true}, whether
    // or not it is nested as well. An entry without a name is no administrator.
    UserRecord::AdminStatus of(const std::optional<std::string>& name) const {
        if (!name)
            return {};
        const bool isDirect = direct.contains(*name);
        return {isDirect || nested.contains(*name), isDirect};
    }
};

// Walks the nested groups with an explicit stack instead of recursion. If admin nests A, and A
// nests both B and admin, the members of A and B land in nested, while admin is dropped on its
// second appearance because its GUID is in seen from the start.
AdministratorNames administratorNames(const Machine& machine) {
    AdministratorNames names;
    const auto admin = machine.groupByName(Machine::adminGroupName);
    if (!admin)
        return names;
    names.direct.insert(admin->members.begin(), admin->members.end());
    std::vector<std::string> pending = admin->nestedGroups;
    std::unordered_set<std::string> seen{admin->guid};
    while (!pending.empty()) {
        const auto guid = pending.back();
        pending.pop_back();
        // insert reports false for a GUID already visited; without this test, groups that nest
        // each other would keep the loop running forever.
        if (!seen.insert(guid).second)
            continue;
        const auto group = machine.groupByGUID(guid);
        if (!group)
            continue;
        names.nested.insert(group->members.begin(), group->members.end());
        pending.insert(pending.end(), group->nestedGroups.begin(), group->nestedGroups.end());
    }
    return names;
}

// Repeats the whole group walk for one user, so allLocalUsers calls administratorNames once and
// asks the result for each name instead.
UserRecord::AdminStatus administratorStatus(const Machine* machine, const UserData& data) {
    return machine ? administratorNames(*machine).of(data.name) : UserRecord::AdminStatus{};
}
} // namespace

std::shared_ptr<const UserRecord> UserRecord::make(const std::shared_ptr<Machine>& machine,
                                                   const UserData& data) {
    // Revision 0: the data's age is unknown, so the first read looks again.
    return make(machine, data, administratorStatus(machine.get(), data), 0);
}

std::shared_ptr<const UserRecord> UserRecord::make(const std::shared_ptr<Machine>& machine,
                                                   const UserData& data, AdminStatus administrator,
                                                   std::uint64_t revision) {
    return std::shared_ptr<const UserRecord>(new UserRecord(machine, data, administrator, revision));
}

// The callback runs while the snapshot's mutex is held, so it must not call another accessor of
// the same record: the mutex is not recursive and the thread would deadlock. The deduced return
// type also means this definition has to stand before its uses in the file.
template <typename F> auto UserRecord::read(F&& read) const {
    const auto machine = this->machine();
    const auto writes = pendingWrites();
    return snapshot_.read(
        machine.get(),
        [&]() -> std::optional<Snapshot> {
            // EntrySnapshot calls this only when the machine is not null, and outside its own
            // lock, so the group walk below does not hold that lock.
            auto data = machine->userByGUID(guid());
            if (!data)
                return std::nullopt;
            const auto administrator = administratorStatus(machine.get(), *data);
            return Snapshot{std::move(*data), administrator};
        },
        [&](const Snapshot& stored) {
            if (!writes)
                return read(stored);
            // Writes not stored yet show through this record only.
            Snapshot shown = stored;
            // Only the entry's data is overlaid. The administrator status stays the one worked out
            // from the stored name, so a held rename does not alter it.
            writes->applyTo(shown.data);
            return read(std::as_const(shown));
        });
}

UserRecord::Snapshot UserRecord::current() const {
    return read([](const Snapshot& snapshot) { return snapshot; });
}

std::vector<std::shared_ptr<const UserRecord>> UserRecord::allLocalUsers() {
    std::vector<std::shared_ptr<const UserRecord>> records;
    auto machine = AccountAdministration::machine();
    if (!machine)
        return records;
    // Taken before the entries are read: a change during the walk leaves the records with an older
    // number, and their next read fetches again. Taken afterwards, it could mark old data as
    // current.
    const auto revision = machine->revision();
    const auto administrators = administratorNames(*machine);
    // Each entry is copied once, straight into its record.
    machine->forEachUser([&](const UserData& user) {
        records.push_back(make(machine, user, administrators.of(user.name), revision));
    });
    return records;
}

std::shared_ptr<const UserRecord> UserRecord::currentUser() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto login = machine->loginName();
    if (login.empty())
        return nullptr;
    const auto revision = machine->revision();
    auto user = machine->userByName(login);
    return user ? make(machine, *user, administratorStatus(machine.get(), *user), revision) : nullptr;
}

std::shared_ptr<const UserRecord> UserRecord::findUserByID(std::int64_t uid, bool /*searchParent*/) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto revision = machine->revision();
    auto user = machine->userByID(uid);
    if (!user)
        return nullptr;
    return make(machine, *user, administratorStatus(machine.get(), *user), revision);
}

bool UserRecord::shouldHide500Users() {
    auto machine = AccountAdministration::machine();
    // Without a machine the answer is the restrictive one, so shouldDisplayUser then shows only
    // IDs above 500.
    return machine ? machine->hidesSystemUsers() : true;
}

bool UserRecord::shouldDisplayUser(const UserRecord& record) {
    // Both values come from one read, so they describe the same state of the entry.
    const auto [hidden, uid] = record.read([](const Snapshot& s) {
        return std::pair{s.data.hidden, s.data.uid};
    });
    if (hidden)
        return false;
    // While system users are hidden, uid 500 gives false and 501 gives true; otherwise both give
    // true.
    return !(shouldHide500Users() && uid <= 500);
}

std::optional<std::string> UserRecord::name() const {
    return read([](const Snapshot& s) { return s.data.name; });
}
std::string UserRecord::fullName() const {
    return read([](const Snapshot& s) { return s.data.fullName; });
}
std::int64_t UserRecord::userID() const {
    return read([](const Snapshot& s) { return s.data.uid; });
}
std::int64_t UserRecord::groupID() const {
    return read([](const Snapshot& s) { return s.data.gid; });
}
bool UserRecord::isGuestUser() const {
    return read([](const Snapshot& s) { return s.data.guest; });
}
bool UserRecord::isAdministrator() const {
    return read([](const Snapshot& s) { return s.administrator.any; });
}
bool UserRecord::isDirectAdministrator() const {
    return read([](const Snapshot& s) { return s.administrator.direct; });
}
bool UserRecord::usesPasswordServer() const {
    return read([](const Snapshot& s) { return s.data.passwordServer; });
}
bool UserRecord::isIdentity() const {
    return read([](const Snapshot& s) { return s.data.sharingOnly; });
}
bool UserRecord::isHidden() const {
    return read([](const Snapshot& s) { return s.data.hidden; });
}
bool UserRecord::logsInWithOnlineAccount() const {
    return read([](const Snapshot& s) { return s.data.onlineAccountLogin; });
}
bool UserRecord::isDisabledUser() const {
    return read([](const Snapshot& s) { return s.data.disabled; });
}
bool UserRecord::isLocal() const {
    return read([](const Snapshot& s) { return s.data.local; });
}
bool UserRecord::hasMobileHomeDirectory() const {
    return read([](const Snapshot& s) { return s.data.mobileHome; });
}
UserRecord::Flags UserRecord::flags() const {
    return read([](const Snapshot& s) {
        // The values are matched to the fields of Flags by position. All the fields are bool, so a
        // swapped pair would still compile.
        return Flags{s.data.guest,  s.administrator.any,       s.data.sharingOnly,
                     s.data.hidden, s.data.onlineAccountLogin, s.data.disabled,
                     s.data.local,  s.data.mobileHome};
    });
}
std::optional<std::vector<std::uint8_t>> UserRecord::picture() const {
    return read([](const Snapshot& s) -> std::optional<std::vector<std::uint8_t>> {
        if (s.data.pictureData.empty())
            return std::nullopt;
        return s.data.pictureData;
    });
}
std::optional<std::string> UserRecord::picturePath() const {
    return read([](const Snapshot& s) -> std::optional<std::string> {
        if (s.data.picture.empty())
            return std::nullopt;
        return s.data.picture;
    });
}

bool UserRecord::verifyPassword(const Secret& password) const {
    auto machine = this->machine();
    if (!machine)
        return false;
    // Asks the machine directly, because the snapshot goes on answering after the entry is gone
    // and a removed user must fail here. The name is likewise the stored one, not one from a held
    // write.
    auto data = machine->userByGUID(guid());
    return data && data->name && machine->verifyPassword(*data->name, password.reveal());
}

// Groups.

std::shared_ptr<const GroupRecord> GroupRecord::make(const std::shared_ptr<Machine>& machine,
                                                     const GroupData& data) {
    return std::shared_ptr<const GroupRecord>(new GroupRecord(machine, data, 0));
}

// Works as the user version does, callback under the lock included, but without an administrator
// status. While writes are held, each access copies the whole group with its member list.
template <typename F> auto GroupRecord::read(F&& read) const {
    const auto machine = this->machine();
    const auto writes = pendingWrites();
    return snapshot_.read(
        machine.get(), [&] { return machine->groupByGUID(guid()); },
        [&](const GroupData& stored) {
            if (!writes)
                return read(stored);
            GroupData shown = stored;
            writes->applyTo(shown);
            return read(std::as_const(shown));
        });
}

GroupData GroupRecord::current() const {
    return read([](const GroupData& data) { return data; });
}

std::vector<std::shared_ptr<const GroupRecord>> GroupRecord::allLocalGroups() {
    std::vector<std::shared_ptr<const GroupRecord>> records;
    auto machine = AccountAdministration::machine();
    if (!machine)
        return records;
    // Read before the groups, as in allLocalUsers. The constructor is called directly because make
    // would store revision 0 and have every record fetch its entry again on first read.
    const auto revision = machine->revision();
    const auto groups = machine->groups();
    records.reserve(groups.size());
    for (const auto& group : groups)
        records.push_back(std::shared_ptr<const GroupRecord>(new GroupRecord(machine, group, revision)));
    return records;
}

std::shared_ptr<const GroupRecord> GroupRecord::findGroupByID(std::int64_t gid) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto revision = machine->revision();
    auto group = machine->groupByID(gid);
    return group ? std::shared_ptr<const GroupRecord>(new GroupRecord(machine, *group, revision)) : nullptr;
}

std::shared_ptr<const GroupRecord> GroupRecord::findGroupByGUID(const UUID& guid) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    // The machine keeps GUIDs as the directory writes them, in upper case; a GUID
    // written in lower case in a machine file still matches.
    auto group = machine->groupByGUID(guid.string());
    // The scan compares parsed values, so letter case does not matter, and passes over entries
    // whose GUID does not parse. The record is made from the entry as stored and keeps that
    // spelling for its own later lookups.
    if (!group) {
        for (const auto& candidate : machine->groups()) {
            auto parsed = UUID::parse(candidate.guid);
            if (parsed && *parsed == guid) {
                group = candidate;
                break;
            }
        }
    }
    return group ? make(machine, *group) : nullptr;
}

std::optional<std::string> GroupRecord::name() const {
    return read([](const GroupData& data) -> std::optional<std::string> {
        if (data.name.empty())
            return std::nullopt;
        return data.name;
    });
}

std::optional<std::string> GroupRecord::realName() const {
    return read([](const GroupData& data) -> std::optional<std::string> {
        if (data.realName.empty())
            return std::nullopt;
        return data.realName;
    });
}

std::int64_t GroupRecord::gid() const {
    return read([](const GroupData& data) { return data.gid; });
}

std::optional<std::vector<std::string>> GroupRecord::arrayOfMemberNames() const {
    return read([](const GroupData& data) -> std::optional<std::vector<std::string>> {
        // An empty list is reported as none, so a returned vector holds at least one name.
        if (data.members.empty())
            return std::nullopt;
        return data.members;
    });
}

std::optional<std::vector<std::string>> GroupRecord::arrayOfNestedGUIDs() const {
    return read([](const GroupData& data) -> std::optional<std::vector<std::string>> {
        // The GUIDs are returned as stored, without checking that each still names a group.
        if (data.nestedGroups.empty())
            return std::nullopt;
        return data.nestedGroups;
    });
}

} // namespace pane
