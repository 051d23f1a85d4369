// The machine's records and their lookups, its own fields and its change
// listeners. The file format is in MachineFile.cpp, passwords in
// MachinePasswords.cpp, the typed sections in sections/.

#include "platform/Machine.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "platform/sections/MachineSections.h"

namespace pane {

namespace fs = std::filesystem;

namespace {
// Returns a copy of the first record the predicate accepts, so the result stays usable after the
// caller releases the lock.
template <typename Records, typename Key>
auto findBy(const Records& records, Key key) -> std::optional<typename Records::value_type> {
    auto it = std::find_if(records.begin(), records.end(), key);
    if (it == records.end())
        return std::nullopt;
    return *it;
}
} // namespace

// Constructor and destructor are defined here because the header only forward-declares
// MachineSections, and unique_ptr needs the complete type to destroy it.
Machine::Machine() : sections_(std::make_unique<MachineSections>()) {}

Machine::~Machine() = default;

void Machine::setRootFolder(fs::path folder) {
    std::lock_guard lock(mutex_);
    rootFolder_ = std::move(folder);
}

// With root /m/root, "/Users/ana" becomes /m/root/Users/ana and is accepted, while "/../x" becomes
// /m/x, which is "../x" relative to the root, and is refused. A path need not exist to resolve.
std::optional<fs::path> Machine::resolve(const std::string& machinePath) const {
    std::lock_guard lock(mutex_);
    if (machinePath.empty() || machinePath[0] != '/')
        return std::nullopt;
    // Both sides are made canonical, so symbolic links in the existing part of a path are followed
    // before the comparison; a link that leads out of the root is then noticed.
    const fs::path root = fs::weakly_canonical(rootFolder_);
    // relative_path() drops the leading slash; joining an absolute path would replace the root
    // instead of extending it.
    const fs::path joined = fs::weakly_canonical(root / fs::path(machinePath).relative_path());
    const auto rel = joined.lexically_relative(root);
    // Compares the whole first component, so a folder named "..x" still passes. The "." case
    // refuses the root folder itself.
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return std::nullopt;
    return joined;
}

// Walks a copy of the users, so the lock is not held while folders are created. A home that does
// not resolve is skipped, and a failed creation does not stop the others.
void Machine::createMissingHomeFolders() const {
    for (const auto& user : users()) {
        if (user.home.empty())
            continue;
        if (auto folder = resolve(user.home)) {
            std::error_code ignored;
            fs::create_directories(*folder, ignored);
        }
    }
}

std::vector<UserData> Machine::users() const {
    std::lock_guard lock(mutex_);
    return users_;
}

// The mutex is recursive, so `read` may call the machine's lookups on this thread, but it must not
// add or remove users: that would invalidate the running loop.
void Machine::forEachUser(const std::function<void(const UserData&)>& read) const {
    std::lock_guard lock(mutex_);
    for (const auto& user : users_)
        read(user);
}

std::optional<UserData> Machine::userByID(std::int64_t uid) const {
    std::lock_guard lock(mutex_);
    return findBy(users_, [uid](const UserData& u) { return u.uid == uid; });
}

std::optional<UserData> Machine::userByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    // A record without a short name never matches, not even an empty name.
    return findBy(users_, [&](const UserData& u) { return u.name && *u.name == name; });
}

std::optional<UserData> Machine::userByGUID(const std::string& guid) const {
    std::optional<UserData> found;
    readUserByGUID(guid, [&](const UserData& user) { found = user; });
    return found;
}

// Looks the GUID up through a cached position that is checked against users_ before use. With
// users A, B, C indexed at 0, 1, 2, removing A leaves C's entry at 2, past the end; the moved
// revision then causes a rebuild that puts C at 1.
bool Machine::readUserByGUID(const std::string& guid,
                             const std::function<void(const UserData&)>& read) const {
    std::lock_guard lock(mutex_);
    // Positions move only when users come and go: an index that still points at
    // the user answers, one that does not is made again (once per revision).
    auto indexed = [&]() -> const UserData* {
        const auto found = userIndexByGUID_.find(guid);
        if (found == userIndexByGUID_.end() || found->second >= users_.size() ||
            users_[found->second].guid != guid)
            return nullptr;
        return &users_[found->second];
    };
    const auto* user = indexed();
    // When the index is current, a miss means the GUID is unknown and nothing is rebuilt, so
    // repeated lookups of absent GUIDs stay cheap.
    if (!user && (userIndexRevision_ != revision_ || userIndexByGUID_.size() != users_.size())) {
        userIndexByGUID_.clear();
        // emplace keeps the first position of a repeated GUID, the same record a search from the
        // front would find.
        for (std::size_t i = 0; i < users_.size(); ++i)
            userIndexByGUID_.emplace(users_[i].guid, i);
        userIndexRevision_ = revision_;
        user = indexed();
    }
    if (!user && userIndexByGUID_.count(guid)) {
        // A change the revision missed: the plain search still answers right.
        const auto it =
            std::find_if(users_.begin(), users_.end(), [&](const UserData& u) { return u.guid == guid; });
        user = it == users_.end() ? nullptr : &*it;
    }
    if (!user)
        return false;
    // The reference points into users_, so `read` must not keep it beyond the call.
    read(*user);
    return true;
}

// Counts only short names listed directly in the group's members; nestedGroups and memberGUIDs are
// not consulted. Without an admin group nobody is an administrator.
bool Machine::isAdministrator(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto admin = findBy(groups_, [](const GroupData& g) { return g.name == adminGroupName; });
    return admin && std::find(admin->members.begin(), admin->members.end(), name) != admin->members.end();
}

// Expects the caller to hold the lock. `replacingGUID` is null for an addition; for an update it
// names the record being replaced, which is skipped so that it does not clash with its own old
// values. Users without a short name never clash by name.
void Machine::checkUnique(const UserData& user, const std::string* replacingGUID) const {
    for (const auto& other : users_) {
        if (replacingGUID && other.guid == *replacingGUID)
            continue;
        if (other.guid == user.guid)
            throw std::invalid_argument(fmt::format("GUID {} is taken", user.guid));
        if (other.uid == user.uid)
            throw std::invalid_argument(fmt::format("user ID {} is taken", user.uid));
        if (user.name && other.name && *other.name == *user.name)
            throw std::invalid_argument(fmt::format("the name \"{}\" is taken", *user.name));
    }
    // Users and groups share one GUID space, but a user ID may equal a group ID. An update keeps
    // its GUID, so only additions need this check.
    if (!replacingGUID &&
        std::any_of(groups_.begin(), groups_.end(), [&](const GroupData& g) { return g.guid == user.guid; }))
        throw std::invalid_argument(fmt::format("GUID {} is taken", user.guid));
}

void Machine::checkUnique(const GroupData& group, const std::string* replacingGUID) const {
    for (const auto& other : groups_) {
        if (replacingGUID && other.guid == *replacingGUID)
            continue;
        if (other.guid == group.guid)
            throw std::invalid_argument(fmt::format("GUID {} is taken", group.guid));
        if (other.gid == group.gid)
            throw std::invalid_argument(fmt::format("group ID {} is taken", group.gid));
        if (other.name == group.name)
            throw std::invalid_argument(fmt::format("the group name \"{}\" is taken", group.name));
    }
    if (!replacingGUID &&
        std::any_of(users_.begin(), users_.end(), [&](const UserData& u) { return u.guid == group.guid; }))
        throw std::invalid_argument(fmt::format("GUID {} is taken", group.guid));
}

void Machine::addUser(const UserData& user) {
    {
        std::lock_guard lock(mutex_);
        // Checked before the list changes: a throw leaves users and revision as they were, and no
        // listener is told.
        checkUnique(user, nullptr);
        users_.push_back(user);
        ++revision_;
    }
    tell({MachineChange::Kind::userAdded, user.uid});
}

// The GUID identifies the record, so ID and short name may both change here. Listeners receive the
// new ID only.
bool Machine::updateUser(const UserData& user) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(users_.begin(), users_.end(),
                               [&](const UserData& u) { return u.guid == user.guid; });
        if (it == users_.end())
            return false;
        checkUnique(user, &user.guid);
        *it = user;
        ++revision_;
    }
    tell({MachineChange::Kind::userChanged, user.uid});
    return true;
}

// Group records are left alone, so a removed user's short name stays in their member lists.
bool Machine::removeUser(const std::string& guid) {
    std::int64_t uid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(users_.begin(), users_.end(), [&](const UserData& u) { return u.guid == guid; });
        if (it == users_.end())
            return false;
        // Taken before the erase, which invalidates the iterator; listeners need the ID
        // afterwards.
        uid = it->uid;
        users_.erase(it);
        ++revision_;
    }
    tell({MachineChange::Kind::userRemoved, uid});
    return true;
}

// Returns the lowest unused ID from 501 up: with 501, 502 and 504 taken it gives 503. The ID is
// not reserved, so another thread may take it first, in which case addUser throws.
std::int64_t Machine::nextFreeUserID() const {
    std::lock_guard lock(mutex_);
    std::int64_t candidate = 501;
    std::set<std::int64_t> taken;
    for (const auto& user : users_)
        taken.insert(user.uid);
    while (taken.contains(candidate))
        ++candidate;
    return candidate;
}

std::vector<GroupData> Machine::groups() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

std::optional<GroupData> Machine::groupByID(std::int64_t gid) const {
    std::lock_guard lock(mutex_);
    return findBy(groups_, [gid](const GroupData& g) { return g.gid == gid; });
}

std::optional<GroupData> Machine::groupByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return findBy(groups_, [&](const GroupData& g) { return g.name == name; });
}

std::optional<GroupData> Machine::groupByGUID(const std::string& guid) const {
    std::lock_guard lock(mutex_);
    return findBy(groups_, [&](const GroupData& g) { return g.guid == guid; });
}

// Follows addUser: a clash throws std::invalid_argument before anything is changed or told.
void Machine::addGroup(const GroupData& group) {
    {
        std::lock_guard lock(mutex_);
        checkUnique(group, nullptr);
        groups_.push_back(group);
        ++revision_;
    }
    tell({MachineChange::Kind::groupAdded, group.gid});
}

bool Machine::updateGroup(const GroupData& group) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(groups_.begin(), groups_.end(),
                               [&](const GroupData& g) { return g.guid == group.guid; });
        if (it == groups_.end())
            return false;
        // Runs before the assignment, so a clash leaves the old group in place.
        checkUnique(group, &group.guid);
        *it = group;
        ++revision_;
    }
    tell({MachineChange::Kind::groupChanged, group.gid});
    return true;
}

bool Machine::removeGroup(const std::string& guid) {
    std::int64_t gid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(groups_.begin(), groups_.end(), [&](const GroupData& g) { return g.guid == guid; });
        if (it == groups_.end())
            return false;
        gid = it->gid;
        groups_.erase(it);
        ++revision_;
    }
    tell({MachineChange::Kind::groupRemoved, gid});
    return true;
}

std::string Machine::loginName() const {
    std::lock_guard lock(mutex_);
    return loginName_;
}

// Neither moves the revision nor tells the listeners, like the other setters of the machine's own
// fields below.
void Machine::setLoginName(const std::string& name) {
    std::lock_guard lock(mutex_);
    loginName_ = name;
}

bool Machine::hidesSystemUsers() const {
    std::lock_guard lock(mutex_);
    return hidesSystemUsers_;
}

void Machine::setHidesSystemUsers(bool hide) {
    std::lock_guard lock(mutex_);
    hidesSystemUsers_ = hide;
}

VolumeData Machine::bootVolume() const {
    std::lock_guard lock(mutex_);
    return bootVolume_;
}

void Machine::setBootVolume(const VolumeData& volume) {
    std::lock_guard lock(mutex_);
    bootVolume_ = volume;
}

// Tokens count up and are not reused, so an old token cannot remove a later listener.
int Machine::addChangeListener(ChangeListener listener) {
    std::lock_guard lock(mutex_);
    const int token = nextListener_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

// An unknown token is ignored. A notification already under way on another thread may still call
// the removed listener, because tell works on a copy.
void Machine::removeChangeListener(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

// Copies the listeners under the lock and calls them after releasing it, in the order they were
// added. A listener may therefore add or remove listeners without disturbing this loop; such
// changes count from the next notification.
void Machine::tell(const MachineChange& change) const {
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, listener] : listeners_)
            listeners.push_back(listener);
    }
    for (const auto& listener : listeners)
        listener(change);
}

} // namespace pane
