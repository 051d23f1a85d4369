/*
 * Keeps the account models findable by short name, numeric ID and GUID, and hands out shared
 * pointers to the one object entered. Adding and removing both read the keys from the account's
 * record at that moment, so an account must be removed before its record's name or ID changes, or
 * its old entries stay. The setters and movers instead touch one table each, for a caller that
 * already knows the key.
 */
#include "core/AccountsCache.h"

#include "foundation/Log.h"

namespace pane {

namespace {

// A miss gives a default value, which for the model tables is a null pointer.
template <typename Map, typename Key> typename Map::mapped_type find(const Map& map, const Key& key) {
    auto it = map.find(key);
    return it == map.end() ? typename Map::mapped_type{} : it->second;
}

// The name and ID tables' keys of an account, as its record gives them now.
struct UserKeys {
    std::string name;
    std::int64_t uid;
};
struct GroupKeys {
    std::string name;
    std::int64_t gid;
};

// Both keys or none: a missing model, record or short name gives none, so no user is entered under
// its ID alone.
std::optional<UserKeys> userKeys(const User* user) {
    const auto* record = user ? static_cast<const UserRecord*>(user->recordPointer()) : nullptr;
    auto name = record ? record->name() : std::nullopt;
    if (!name)
        return std::nullopt;
    return UserKeys{std::move(*name), record->userID()};
}
std::optional<UserKeys> userKeys(const AccountRef& account) {
    return userKeys(asUser(account).get());
}

std::optional<GroupKeys> groupKeys(const Group* group) {
    const auto* record = group ? static_cast<const GroupRecord*>(group->recordPointer()) : nullptr;
    auto name = record ? record->name() : std::nullopt;
    if (!name)
        return std::nullopt;
    return GroupKeys{std::move(*name), record->gid()};
}
std::optional<GroupKeys> groupKeys(const AccountRef& account) {
    return groupKeys(asGroup(account).get());
}

} // namespace

std::shared_ptr<User> AccountsCache::user(const std::string& named) const {
    return find(nameToUser, named);
}
std::shared_ptr<User> AccountsCache::user(std::int64_t uid) const {
    return find(uidToUser, uid);
}
std::shared_ptr<Group> AccountsCache::group(const std::string& named) const {
    return find(nameToGroup, named);
}
std::shared_ptr<Group> AccountsCache::group(std::int64_t gid) const {
    return find(gidToGroup, gid);
}

// Looks in the table directly, because find() would answer 0 for an unknown name and 0 is a real
// group ID.
std::optional<std::int64_t> AccountsCache::groupID(const std::string& forUserName) const {
    auto it = userNameToGroupID.find(forUserName);
    if (it == userNameToGroupID.end())
        return std::nullopt;
    return it->second;
}

// Users leave through addUser(), which enters the GUID too; groups and the remaining kinds go on
// to the GUID step at the end. A user or group without keys enters no table at all.
void AccountsCache::add(const AccountRef& account) {
    if (!account)
        return;
    const auto kind = account->kind();
    if (Account::isUserKind(kind)) {
        auto user = asUser(account);
        auto keys = userKeys(user.get());
        if (!keys) {
            logDebug("Not caching " + account->description() + ": it has no user record with a short name.");
            return;
        }
        addUser(user, std::move(keys->name), keys->uid);
        return;
    } else if (kind == Account::Kind::group) {
        auto group = asGroup(account);
        auto keys = groupKeys(group.get());
        if (!keys) {
            logDebug("Not caching " + account->description() + ": it has no group record with a name.");
            return;
        }
        nameToGroup.insert_or_assign(std::move(keys->name), group);
        gidToGroup.insert_or_assign(keys->gid, std::move(group));
    }
    if (const auto& guid = account->id.get())
        guidToAccount.insert_or_assign(*guid, account);
}

// Needs a non-null user. An entry already under one of the keys is replaced, so the latest model
// wins; keys the same user had earlier are not looked for.
void AccountsCache::addUser(const std::shared_ptr<User>& user, std::string name, std::int64_t uid) {
    nameToUser.insert_or_assign(std::move(name), user);
    uidToUser.insert_or_assign(uid, user);
    if (const auto& guid = user->id.get())
        guidToAccount.insert_or_assign(*guid, user);
}

// Without keys it stops before the GUID table as well, just as add() does. The userNameToGroupID
// table is left as it is.
void AccountsCache::remove(const AccountRef& account) {
    if (!account)
        return;
    const auto kind = account->kind();
    if (Account::isUserKind(kind)) {
        auto keys = userKeys(account);
        if (!keys) {
            logDebug("Not uncaching " + account->description() +
                     ": it has no user record with a short name.");
            return;
        }
        nameToUser.erase(keys->name);
        uidToUser.erase(keys->uid);
    } else if (kind == Account::Kind::group) {
        auto keys = groupKeys(account);
        if (!keys) {
            logDebug("Not uncaching " + account->description() + ": it has no group record with a name.");
            return;
        }
        nameToGroup.erase(keys->name);
        gidToGroup.erase(keys->gid);
    }
    if (const auto& guid = account->id.get())
        guidToAccount.erase(*guid);
}

void AccountsCache::setUser(const std::shared_ptr<User>& user, const std::string& forName) {
    if (user)
        nameToUser[forName] = user;
    else
        nameToUser.erase(forName);
}

void AccountsCache::setGroup(const std::shared_ptr<Group>& group, const std::string& forName) {
    if (group)
        nameToGroup[forName] = group;
    else
        nameToGroup.erase(forName);
}

// For example, moveUser(501, 502) enters the model found under 501 under 502 as well. If 501 is
// unknown, whatever 502 held no longer fits, so that entry goes.
void AccountsCache::moveUser(std::int64_t fromUID, std::int64_t toUID) {
    // The this-> is needed: inside its own initializer the plain name user already means the new
    // variable.
    if (auto user = this->user(fromUID))
        uidToUser[toUID] = user;
    else
        uidToUser.erase(toUID);
}

void AccountsCache::moveGroup(std::int64_t fromGID, std::int64_t toGID) {
    if (auto group = this->group(fromGID))
        gidToGroup[toGID] = group;
    else
        gidToGroup.erase(toGID);
}

void AccountsCache::reset() {
    nameToUser.clear();
    uidToUser.clear();
    nameToGroup.clear();
    gidToGroup.clear();
    userNameToGroupID.clear();
    guidToAccount.clear();
}

} // namespace pane
