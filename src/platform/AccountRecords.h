#pragma once
// The directory records of the account-administration service: a user record and
// a group record of one machine. A record stands for one directory entry (its
// GUID) and reads the machine on every access, so a rename is visible through
// records handed out earlier; once the entry is gone the record keeps answering
// with what it last saw. Records are shared platform objects and are safe to read
// from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Secret.h"
#include "platform/Machine.h"

namespace pane {

class UUID;
class DirectoryNode;

class DirectoryRecord {
public:
    virtual ~DirectoryRecord() = default;
    DirectoryRecord(const DirectoryRecord&) = delete;
    DirectoryRecord& operator=(const DirectoryRecord&) = delete;

    // The generated unique ID; none when the entry has none.
    std::optional<std::string> generatedUID() const;
    virtual std::optional<std::string> name() const = 0;

    // The platform's object equality: the same kind of entry, the same GUID, the
    // same machine.
    bool isEqual(const DirectoryRecord& other) const;
    std::size_t hash() const;

    enum class Type { user, group };
    Type type() const { return type_; }

protected:
    DirectoryRecord(Type type, const std::shared_ptr<Machine>& machine, std::string guid)
        : machine_(machine), guid_(std::move(guid)), type_(type) {}
    std::shared_ptr<Machine> machine() const { return machine_.lock(); }
    const std::string& guid() const { return guid_; }

private:
    std::weak_ptr<Machine> machine_;
    std::string guid_;
    Type type_;
};

namespace detail {
// What a record last saw of its entry; read again when the machine has changed
// since. Once the entry is gone the last value stays.
template <typename T> class EntrySnapshot {
public:
    EntrySnapshot(T value, std::uint64_t revision) : last_(std::move(value)), revision_(revision) {}

    // `fetch()` gives the entry as the machine holds it now (none when gone);
    // `read` runs on the snapshot without copying it.
    template <typename Fetch, typename Read>
    auto read(const Machine* machine, Fetch&& fetch, Read&& read) const {
        if (machine) {
            // The revision is taken before the entry: a change in between only
            // makes the next read look again.
            const auto revision = machine->revision();
            bool stale = false;
            {
                std::lock_guard lock(mutex_);
                stale = revision_ != revision;
            }
            if (stale) {
                std::optional<T> fresh = fetch();
                std::lock_guard lock(mutex_);
                if (fresh)
                    last_ = std::move(*fresh);
                revision_ = revision;
            }
        }
        std::lock_guard lock(mutex_);
        return read(std::as_const(last_));
    }

private:
    mutable std::mutex mutex_;
    mutable T last_;
    mutable std::uint64_t revision_; // the machine's revision `last_` was read at; 0: never
};
} // namespace detail

class UserRecord final : public DirectoryRecord {
public:
    // A record for the machine's user `data` (found by its GUID from now on).
    static std::shared_ptr<const UserRecord> make(const std::shared_ptr<Machine>& machine,
                                                  const UserData& data);

    // Class-level lookups on AccountAdministration's machine; none (or empty)
    // when no machine is set.
    static std::vector<std::shared_ptr<const UserRecord>> allLocalUsers();
    // The record of the logged-in user.
    static std::shared_ptr<const UserRecord> currentUser();
    // There are no parent directory nodes here: `searchParent` finds nothing more.
    static std::shared_ptr<const UserRecord> findUserByID(std::int64_t uid, bool searchParent);
    // By short name, as findUserByID.
    static std::shared_ptr<const UserRecord> findUserByName(const std::string& name, bool searchParent);
    // Whether the boot volume uses the oldest full-disk encryption.
    static bool isTYFDEEnabled();
    static bool shouldHide500Users();
    // The directory's display rule: hidden entries are never shown, and while the
    // directory hides system users only IDs from 501 up are.
    static bool shouldDisplayUser(const UserRecord& record);

    std::optional<std::string> name() const override;
    // Empty when the entry has none.
    std::string fullName() const;
    std::int64_t userID() const;
    std::int64_t groupID() const;
    bool isGuestUser() const;
    bool isAdministrator() const;
    // A sharing-only identity.
    bool isIdentity() const;
    bool isHidden() const;
    bool logsInWithOnlineAccount() const;
    bool isDisabledUser() const;
    // The entry lives in the local directory node (not on a network server).
    bool isLocal() const;
    bool hasMobileHomeDirectory() const;
    // The encoded picture kept in the entry; none when it keeps none.
    std::optional<std::vector<std::uint8_t>> picture() const;
    // The picture file of the entry (a path of the simulated disk); none when unset.
    std::optional<std::string> picturePath() const;
    // The yes-or-no attributes above, read together in one look at the entry.
    struct Flags {
        bool guest = false;
        bool administrator = false;
        bool identity = false;
        bool hidden = false;
        bool onlineAccountLogin = false;
        bool disabled = false;
        bool local = true;
        bool mobileHome = false;
    };
    Flags flags() const;
    // Checks the password against the stored hash; false for an entry without a
    // short name or one that is gone.
    bool verifyPassword(const Secret& password) const;

private:
    struct Snapshot {
        UserData data;
        bool administrator = false;
    };
    UserRecord(const std::shared_ptr<Machine>& machine, const UserData& data, bool administrator,
               std::uint64_t revision)
        : DirectoryRecord(Type::user, machine, data.guid),
          snapshot_(Snapshot{data, administrator}, revision) {}
    static std::shared_ptr<const UserRecord> make(const std::shared_ptr<Machine>& machine,
                                                  const UserData& data, bool administrator,
                                                  std::uint64_t revision);
    Snapshot current() const;
    // Runs `read` on the entry as the machine holds it now, without copying it.
    template <typename F> auto read(F&& read) const;

    detail::EntrySnapshot<Snapshot> snapshot_;
};

class GroupRecord final : public DirectoryRecord {
public:
    static std::shared_ptr<const GroupRecord> make(const std::shared_ptr<Machine>& machine,
                                                   const GroupData& data);

    static std::vector<std::shared_ptr<const GroupRecord>> allLocalGroups();
    static std::shared_ptr<const GroupRecord> findGroupByID(std::int64_t gid);
    // None when the GUID names no entry or names a user.
    static std::shared_ptr<const GroupRecord> findGroupByGUID(const UUID& guid);

    // None when the entry's name is empty.
    std::optional<std::string> name() const override;
    // The full name; none when the entry has none.
    std::optional<std::string> realName() const;
    std::int64_t gid() const;
    // Member short names and the GUIDs of nested groups, in the directory's order.
    std::optional<std::vector<std::string>> arrayOfMemberNames() const;
    std::optional<std::vector<std::string>> arrayOfNestedGUIDs() const;

    // Group administration (GroupRecord+Administration.cpp). The writes go
    // through the write service with the administrator's held authorization;
    // their results are not reported, a failed one shows in what reads see.
    static std::shared_ptr<const GroupRecord> findGroupByName(const std::string& name);
    // In the directory's search node: the local node, then nothing further here.
    static std::shared_ptr<const GroupRecord>
    findGroupByName(const std::optional<std::string>& name, const std::shared_ptr<const DirectoryNode>& node);
    // The lowest group ID from `location` on, `length` IDs long, that no group
    // has; one past the range when all are taken.
    static std::int64_t nextFreeGroupIDInRange(std::int64_t location, std::int64_t length);
    // None when the write service refuses or fails; `node` none is the local node.
    static std::shared_ptr<const GroupRecord>
    createGroupWithName(const std::string& name, const std::string& realName, std::int64_t gid,
                        const std::shared_ptr<const DirectoryNode>& node);
    void deleteGroup() const;
    // False for none.
    bool hasNestedGroup(const std::shared_ptr<const GroupRecord>& inner) const;
    void addNestedGroup(const GroupRecord& inner) const;
    void removeNestedGroup(const GroupRecord& inner) const;
    // Members known by GUID (network users); none when there are none.
    std::optional<std::vector<std::string>> arrayOfMemberGUIDs() const;
    // The name is what the caller knows of the member; the group keeps the GUID.
    void addMemberUUID(const std::string& guid, const std::optional<std::string>& name) const;
    void removeMemberUUID(const std::string& guid, const std::optional<std::string>& name) const;

private:
    GroupRecord(const std::shared_ptr<Machine>& machine, const GroupData& data, std::uint64_t revision)
        : DirectoryRecord(Type::group, machine, data.guid), snapshot_(data, revision) {}
    GroupData current() const;
    template <typename F> auto read(F&& read) const;

    detail::EntrySnapshot<GroupData> snapshot_;
};

using DirectoryRecordRef = std::shared_ptr<const DirectoryRecord>;
using UserRecordRef = std::shared_ptr<const UserRecord>;
using GroupRecordRef = std::shared_ptr<const GroupRecord>;

} // namespace pane
