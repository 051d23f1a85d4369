#pragma once
// The pane's lookup tables from short names, numeric IDs and GUIDs to the account
// models its lists hold, so that every part of the pane finds the same object for
// a record. Filled by the account loading; never reads the directory itself.
// Main queue only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Account.h"
#include "foundation/HashTables.h"
#include "foundation/SharedInstance.h"

namespace pane {

// One instance, kept where it is: callers hold on to the tables, and a reset
// for testing empties them in place.
class AccountsCache : public KeptSharedInstance<AccountsCache> {
public:
    AccountsCache() = default;
    AccountsCache(const AccountsCache&) = delete;
    AccountsCache& operator=(const AccountsCache&) = delete;

    HashMap<std::string, std::shared_ptr<User>> nameToUser;
    HashMap<std::int64_t, std::shared_ptr<User>> uidToUser;
    HashMap<std::string, std::shared_ptr<Group>> nameToGroup;
    HashMap<std::int64_t, std::shared_ptr<Group>> gidToGroup;
    HashMap<std::string, std::int64_t> userNameToGroupID;
    HashMap<std::string, AccountRef> guidToAccount;

    std::shared_ptr<User> user(const std::string& named) const;
    std::shared_ptr<User> user(std::int64_t uid) const;
    std::shared_ptr<Group> group(const std::string& named) const;
    std::shared_ptr<Group> group(std::int64_t gid) const;
    std::optional<std::int64_t> groupID(const std::string& forUserName) const;

    // Enters the account under the name and ID its record gives now (users of
    // kind standard or admin, groups) and under its GUID (any kind).
    void add(const AccountRef& account);
    // The same for a user model of kind standard or admin whose record's short
    // name and ID the caller has just read.
    void addUser(const std::shared_ptr<User>& user, std::string name, std::int64_t uid);
    // Removes the keys add() would enter now, whatever model they hold.
    void remove(const AccountRef& account);

    // With none, removes the name's entry.
    void setUser(const std::shared_ptr<User>& user, const std::string& forName);
    void setGroup(const std::shared_ptr<Group>& group, const std::string& forName);
    // Enters the model under the old ID under the new one too (the old entry
    // stays); with none under the old ID, removes the new ID's entry.
    void moveUser(std::int64_t fromUID, std::int64_t toUID);
    void moveGroup(std::int64_t fromGID, std::int64_t toGID);

    // Empties every table (tests start from an empty shared cache).
    void reset();
};

} // namespace pane
