#include "platform/AccountRecords.h"

#include <functional>
#include <typeinfo>

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"

namespace pane {

std::optional<std::string> DirectoryRecord::generatedUID() const {
    if (guid_.empty())
        return std::nullopt;
    return guid_;
}

bool DirectoryRecord::isEqual(const DirectoryRecord& other) const {
    if (this == &other)
        return true;
    const bool sameMachine = !machine_.owner_before(other.machine_) && !other.machine_.owner_before(machine_);
    return typeid(*this) == typeid(other) && guid_ == other.guid_ && sameMachine;
}

std::size_t DirectoryRecord::hash() const {
    return std::hash<std::string>{}(guid_);
}

// Users.

std::shared_ptr<const UserRecord> UserRecord::make(const std::shared_ptr<Machine>& machine,
                                                   const UserData& data) {
    const bool administrator = machine && data.name && machine->isAdministrator(*data.name);
    return std::shared_ptr<const UserRecord>(new UserRecord(machine, data, administrator));
}

UserRecord::Snapshot UserRecord::current() const {
    std::optional<Snapshot> fresh;
    if (auto machine = this->machine()) {
        if (auto data = machine->userByGUID(guid())) {
            const bool administrator = data->name && machine->isAdministrator(*data->name);
            fresh = Snapshot{std::move(*data), administrator};
        }
    }
    std::lock_guard lock(mutex_);
    if (fresh)
        last_ = std::move(*fresh);
    return last_;
}

std::vector<std::shared_ptr<const UserRecord>> UserRecord::allLocalUsers() {
    std::vector<std::shared_ptr<const UserRecord>> records;
    auto machine = AccountAdministration::machine();
    if (!machine)
        return records;
    for (const auto& user : machine->users())
        records.push_back(make(machine, user));
    return records;
}

std::shared_ptr<const UserRecord> UserRecord::currentUser() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto login = machine->loginName();
    if (login.empty())
        return nullptr;
    auto user = machine->userByName(login);
    return user ? make(machine, *user) : nullptr;
}

std::shared_ptr<const UserRecord> UserRecord::findUserByID(std::int64_t uid, bool /*searchParent*/) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    auto user = machine->userByID(uid);
    return user ? make(machine, *user) : nullptr;
}

bool UserRecord::shouldHide500Users() {
    auto machine = AccountAdministration::machine();
    return machine ? machine->hidesSystemUsers() : true;
}

bool UserRecord::shouldDisplayUser(const UserRecord& record) {
    const auto snapshot = record.current();
    if (snapshot.data.hidden)
        return false;
    return !(shouldHide500Users() && snapshot.data.uid <= 500);
}

std::optional<std::string> UserRecord::name() const {
    return current().data.name;
}
std::string UserRecord::fullName() const {
    return current().data.fullName;
}
std::int64_t UserRecord::userID() const {
    return current().data.uid;
}
std::int64_t UserRecord::groupID() const {
    return current().data.gid;
}
bool UserRecord::isGuestUser() const {
    return current().data.guest;
}
bool UserRecord::isAdministrator() const {
    return current().administrator;
}
bool UserRecord::isIdentity() const {
    return current().data.sharingOnly;
}
bool UserRecord::isHidden() const {
    return current().data.hidden;
}
bool UserRecord::logsInWithOnlineAccount() const {
    return current().data.onlineAccountLogin;
}
bool UserRecord::isDisabledUser() const {
    return current().data.disabled;
}

bool UserRecord::verifyPassword(const Secret& password) const {
    auto machine = this->machine();
    if (!machine)
        return false;
    auto data = machine->userByGUID(guid());
    return data && data->name && machine->verifyPassword(*data->name, password.reveal());
}

// Groups.

std::shared_ptr<const GroupRecord> GroupRecord::make(const std::shared_ptr<Machine>& machine,
                                                     const GroupData& data) {
    return std::shared_ptr<const GroupRecord>(new GroupRecord(machine, data));
}

GroupData GroupRecord::current() const {
    std::optional<GroupData> fresh;
    if (auto machine = this->machine())
        fresh = machine->groupByGUID(guid());
    std::lock_guard lock(mutex_);
    if (fresh)
        last_ = std::move(*fresh);
    return last_;
}

std::vector<std::shared_ptr<const GroupRecord>> GroupRecord::allLocalGroups() {
    std::vector<std::shared_ptr<const GroupRecord>> records;
    auto machine = AccountAdministration::machine();
    if (!machine)
        return records;
    for (const auto& group : machine->groups())
        records.push_back(make(machine, group));
    return records;
}

std::shared_ptr<const GroupRecord> GroupRecord::findGroupByID(std::int64_t gid) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    auto group = machine->groupByID(gid);
    return group ? make(machine, *group) : nullptr;
}

std::shared_ptr<const GroupRecord> GroupRecord::findGroupByGUID(const UUID& guid) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    // The machine keeps GUIDs as the directory writes them, in upper case; a GUID
    // written in lower case in a machine file still matches.
    auto group = machine->groupByGUID(guid.string());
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
    auto data = current();
    if (data.name.empty())
        return std::nullopt;
    return data.name;
}

std::int64_t GroupRecord::gid() const {
    return current().gid;
}

std::optional<std::vector<std::string>> GroupRecord::arrayOfMemberNames() const {
    auto data = current();
    if (data.members.empty())
        return std::nullopt;
    return data.members;
}

std::optional<std::vector<std::string>> GroupRecord::arrayOfNestedGUIDs() const {
    auto data = current();
    if (data.nestedGroups.empty())
        return std::nullopt;
    return data.nestedGroups;
}

} // namespace pane
