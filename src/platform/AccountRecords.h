#pragma once
// The directory records of the account-administration service: a user record and
// a group record of one machine. A record stands for one directory entry (its
// GUID) and reads the machine on every access, so a rename is visible through
// records handed out earlier; once the entry is gone the record keeps answering
// with what it last saw. Records are shared platform objects and are safe to read
// from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Secret.h"
#include "platform/Machine.h"
#include "platform/PlatformError.h"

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
    std::string guid() const {
        std::lock_guard lock(guidMutex_);
        return guid_;
    }
    // The entry was stored under a new GUID: the record follows it.
    void adoptGUID(std::string guid) const {
        std::lock_guard lock(guidMutex_);
        guid_ = std::move(guid);
    }

private:
    std::weak_ptr<Machine> machine_;
    mutable std::mutex guidMutex_;
    mutable std::string guid_;
    Type type_;
};

// The advanced attributes' writes a record holds until it stores them.
struct UserRecordWrites;
struct GroupRecordWrites;
struct UserChanges;

// One value of a multi-valued attribute read with full information.
struct AttributeValue {
    std::int64_t attributeValueID = 0;
    std::string attributeValue;
};

class LinkedNamesIdentity;

inline constexpr const char* recordNameAttribute = "qzAttrTypeStandard:RecordName";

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
            {
                // Current (the usual case): read under the same lock.
                std::lock_guard lock(mutex_);
                if (revision_ == revision)
                    return read(std::as_const(last_));
            }
            std::optional<T> fresh = fetch();
            std::lock_guard lock(mutex_);
            if (fresh)
                last_ = std::move(*fresh);
            revision_ = revision;
            return read(std::as_const(last_));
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
    // An administrator directly (a member of the admin group) or through a group
    // nested in it; a direct one is a member of the admin group itself.
    bool isAdministrator() const;
    bool isDirectAdministrator() const;
    // Authenticates through a password server instead of the local directory.
    bool usesPasswordServer() const;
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

    struct AdminStatus {
        bool any = false;
        bool direct = false;
    };

    // Advanced attributes (AccountRecords+Advanced.cpp). Writes show at once
    // through this record; commitChanges() (the single-valued ones) or close()
    // (the record names) stores them through the directory's write service,
    // and only then do other records see them. Each write reports a refusal.
    std::string shell() const;
    // The home folder, a path of the simulated disk; empty when the entry has none.
    std::string homeDirectory() const;
    std::optional<std::string> authenticationAuthority() const;
    // The values of an attribute; the record-name attribute's first value is
    // the short name. None for an attribute the record does not have.
    std::optional<std::vector<AttributeValue>> attributeForType(const std::string& type, bool fullInfo) const;
    // The user's identity in the identity services; none once the entry is gone.
    std::shared_ptr<LinkedNamesIdentity> identityRef() const;
    std::optional<PlatformError> setUserID(std::int64_t uid) const;
    std::optional<PlatformError> setGroupID(std::int64_t gid) const;
    // An empty name, or one the name rules refuse, is refused.
    std::optional<PlatformError> setName(const std::string& name) const;
    std::optional<PlatformError> setFullName(const std::string& name) const;
    std::optional<PlatformError> setShell(const std::string& path) const;
    // Only an absolute path without control characters inside the machine's root.
    std::optional<PlatformError> setHomeDirectory(const std::string& path) const;
    std::optional<PlatformError> commitChanges() const;
    // Acts at once on the admin group.
    std::optional<PlatformError> setAdministrator(bool administrator) const;
    // The web-sharing configuration: removed, or made for the current name and home.
    std::optional<PlatformError> deleteHTTPConfig() const;
    std::optional<PlatformError> createHTTPConfig() const;
    // Edits of multi-valued attributes between open() and close().
    bool open() const;
    std::optional<PlatformError> addValue(const std::string& value, const std::string& type) const;
    std::optional<PlatformError> setValue(const std::string& value, std::uint32_t valueID,
                                          const std::string& type) const;
    std::optional<PlatformError> removeValueID(std::uint32_t valueID, const std::string& type) const;
    std::optional<PlatformError> close() const;

    // Pictures (AccountRecords+Pictures.cpp). The immediate setters store at
    // once: the logged-in user's own picture needs no administrator, another
    // user's the held authorization. The ordinary ones are held until
    // commitChanges(), as the advanced attributes are.
    bool userCanChangePicture() const;
    bool isNewUser() const;
    // The animated-avatar data; none when the user has none.
    std::optional<std::vector<std::uint8_t>> avatar() const;
    std::optional<PlatformError> setPictureImmideately(const std::vector<std::uint8_t>& data) const;
    std::optional<PlatformError>
    setAvatarImmediately(const std::optional<std::vector<std::uint8_t>>& data) const;
    std::optional<PlatformError> setPicturePathImmideately(const std::string& path) const;
    std::optional<PlatformError> setPicture(const std::vector<std::uint8_t>& data) const;
    std::optional<PlatformError> setAvatar(const std::optional<std::vector<std::uint8_t>>& data) const;
    std::optional<PlatformError> setPicturePath(const std::string& path) const;

private:
    std::optional<PlatformError> writePictureNow(const UserChanges& changes) const;
    std::shared_ptr<const UserRecordWrites> pendingWrites() const;
    std::optional<PlatformError> write(const std::function<void(UserRecordWrites&)>& change) const;
    mutable std::mutex writesMutex_;
    mutable std::shared_ptr<const UserRecordWrites> writes_;
    // Set with the first write (writes_ is never empty again): most records are
    // only read, and every read asks for the writes.
    mutable std::atomic<bool> written_{false};

private:
    struct Snapshot {
        UserData data;
        AdminStatus administrator;
    };
    // The data is copied once, straight into the snapshot.
    UserRecord(const std::shared_ptr<Machine>& machine, const UserData& data, AdminStatus administrator,
               std::uint64_t revision)
        : DirectoryRecord(Type::user, machine, data.guid),
          snapshot_(Snapshot{data, administrator}, revision) {}
    static std::shared_ptr<const UserRecord> make(const std::shared_ptr<Machine>& machine,
                                                  const UserData& data, AdminStatus administrator,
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
    // The group with exactly this short name; none when there is none.
    static std::shared_ptr<const GroupRecord> findGroupByName(const std::string& name);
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

    // Advanced attributes (AccountRecords+Advanced.cpp): written between open()
    // and close(), shown at once through this record, stored by close().
    bool open() const;
    std::optional<PlatformError> setRecordNameTo(const std::string& name) const;
    std::optional<PlatformError> setgid(std::int64_t gid) const;
    // Only a text that parses as a UUID.
    std::optional<PlatformError> setGeneratedUID(const std::string& guid) const;
    std::optional<PlatformError> close() const;

private:
    std::shared_ptr<const GroupRecordWrites> pendingWrites() const;
    std::optional<PlatformError> write(const std::function<void(GroupRecordWrites&)>& change) const;
    mutable std::mutex writesMutex_;
    mutable std::shared_ptr<const GroupRecordWrites> writes_;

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
