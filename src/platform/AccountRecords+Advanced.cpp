// The advanced attributes of user and group records: reads, and writes held by
// the record until they are stored through the directory's write service.

#include <algorithm>

#include <fmt/format.h>

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/DirectoryAdministration.h"
#include "platform/IdentityQueries.h"
#include "platform/RecordCalls.h"
#include "platform/RecordWrites.h"
#include "platform/sections/WebSharingSection.h"

namespace pane {

namespace {
PlatformError refusal(std::string sentence) {
    return {directory_status::refused, std::move(sentence)};
}

std::optional<PlatformError> noAuthorization() {
    return PlatformError{authorization_status::denied, "No administrator authorization was given."};
}

bool hasControlCharacters(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, bytes of UTF-8 text could be negative and count as control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// The value-editing calls work on the record-name attribute alone; each of them runs this before
// it looks at the held writes.
std::optional<PlatformError> checkAttribute(const std::string& type) {
    if (type != recordNameAttribute)
        return refusal(fmt::format("The attribute {} cannot be edited here.", type));
    return std::nullopt;
}

// One above the highest identifier in use, the short name's included. With the name at 1 and
// aliases at 2 and 5, the next is 6; with no aliases it is 2.
std::uint32_t freshValueID(const UserData& data) {
    std::uint32_t highest = data.nameValueID;
    for (const auto& alias : data.aliases)
        highest = std::max(highest, alias.id);
    return highest + 1;
}
} // namespace

// User reads.

std::string UserRecord::shell() const {
    return current().data.shell;
}

std::string UserRecord::homeDirectory() const {
    return current().data.home;
}

std::optional<std::string> UserRecord::authenticationAuthority() const {
    auto authority = current().data.authenticationAuthority;
    // An empty authority is reported as none, so callers have a single case to test.
    if (authority.empty())
        return std::nullopt;
    return authority;
}

std::optional<std::vector<AttributeValue>> UserRecord::attributeForType(const std::string& type,
                                                                        bool /*fullInfo*/) const {
    if (type != recordNameAttribute)
        return std::nullopt;
    const auto data = current().data;
    if (!data.name)
        return std::nullopt;
    // The short name comes first and the aliases follow in their stored order, each with its value
    // identifier. Callers pass these identifiers to setValue() and removeValueID(). A record
    // without a short name gives no values at all, even if it has aliases.
    std::vector<AttributeValue> values{{data.nameValueID, *data.name}};
    for (const auto& alias : data.aliases)
        values.push_back({alias.id, alias.value});
    return values;
}

std::shared_ptr<LinkedNamesIdentity> UserRecord::identityRef() const {
    const auto machine = this->machine();
    // An identity is made only for a user the machine stores. It carries just the GUID.
    if (!machine || !machine->userByGUID(guid()))
        return nullptr;
    return std::make_shared<LinkedNamesIdentity>(guid());
}

// User writes.

std::shared_ptr<const UserRecordWrites> UserRecord::pendingWrites() const {
    // The flag lets a record that was never written skip the mutex. This acquire pairs with the
    // release in write(), so a reader that sees the flag also sees the writes made before it.
    if (!written_.load(std::memory_order_acquire))
        return nullptr;
    std::lock_guard lock(writesMutex_);
    // The caller gets a shared snapshot. Later writes replace the pointer and do not alter the
    // object, so the snapshot can be read without the lock.
    return writes_;
}

// Copy on write: the held values are copied, changed and swapped in, which leaves earlier
// snapshots untouched. The change runs with writesMutex_ held, so it should touch only the copy it
// is given and not call back into the record's writing methods. Nothing reaches the directory
// here, and the result is always none.
std::optional<PlatformError> UserRecord::write(const std::function<void(UserRecordWrites&)>& change) const {
    std::lock_guard lock(writesMutex_);
    auto next = std::make_shared<UserRecordWrites>(writes_ ? *writes_ : UserRecordWrites{});
    change(*next);
    writes_ = std::move(next);
    // Set after the pointer, so the flag is not up before there is something to read.
    written_.store(true, std::memory_order_release);
    return std::nullopt;
}

std::optional<PlatformError> UserRecord::setUserID(std::int64_t uid) const {
    // As in the other setters, the call is noted before any check, so refused calls are noted as
    // well. The value is then only held; commitChanges() sends it.
    record_calls::note(fmt::format("setUserID({})", uid));
    return write([uid](UserRecordWrites& w) { w.uid = uid; });
}

std::optional<PlatformError> UserRecord::setGroupID(std::int64_t gid) const {
    record_calls::note(fmt::format("setGroupID({})", gid));
    return write([gid](UserRecordWrites& w) { w.gid = gid; });
}

std::optional<PlatformError> UserRecord::setName(const std::string& shortName) const {
    record_calls::note(fmt::format("setName({})", shortName));
    // An empty short name would leave the entry without one.
    if (shortName.empty() || !AccountAdministration::followsNameRules(shortName))
        return refusal(fmt::format("\"{}\" is not a short name.", shortName));
    // Only the form of the name has been checked at this point; nameInUse() is not consulted.
    return write([&shortName](UserRecordWrites& w) { w.name = shortName; });
}

std::optional<PlatformError> UserRecord::setFullName(const std::string& fullName) const {
    record_calls::note(fmt::format("setFullName({})", fullName));
    if (!AccountAdministration::isValidFullName(fullName))
        return refusal("The full name is not valid.");
    return write([&fullName](UserRecordWrites& w) { w.fullName = fullName; });
}

std::optional<PlatformError> UserRecord::setShell(const std::string& path) const {
    record_calls::note(fmt::format("setShell({})", path));
    // Tests the form only: "/bin/zsh" passes and "zsh" is refused. Whether such a file exists is
    // not looked at.
    if (path.empty() || path.front() != '/' || hasControlCharacters(path))
        return refusal("A login shell is an absolute path.");
    return write([&path](UserRecordWrites& w) { w.shell = path; });
}

std::optional<PlatformError> UserRecord::setHomeDirectory(const std::string& path) const {
    record_calls::note(fmt::format("setHomeDirectory({})", path));
    const auto machine = this->machine();
    // The order matters: front() needs a non-empty path, and resolve() needs a machine.
    if (path.empty() || path.front() != '/' || hasControlCharacters(path) || !machine ||
        !machine->resolve(path))
        return refusal(fmt::format("The home folder {} is not an absolute path inside the machine.", path));
    return write([&path](UserRecordWrites& w) { w.home = path; });
}

std::optional<PlatformError> UserRecord::commitChanges() const {
    record_calls::note("commitChanges");
    std::shared_ptr<const UserRecordWrites> writes;
    {
        std::lock_guard lock(writesMutex_);
        // The single values are taken out under the lock in one step, so two commits running at
        // once cannot both send them.
        if (writes_ && writes_->holdsSingleValues()) {
            writes = writes_;
            // What stays behind is the open state and the alias list, which belong to open() and
            // close(). A commit in the middle of an alias edit therefore does not end that edit.
            auto rest = std::make_shared<UserRecordWrites>();
            rest->opened = writes_->opened;
            rest->aliases = writes_->aliases;
            writes_ = std::move(rest);
        }
    }
    // With nothing held the commit succeeds, and no authorization is needed.
    if (!writes)
        return std::nullopt;
    // The values have already left the record here. After a refusal or a failed update they are
    // not put back, so a caller that wants to retry has to set them again.
    const auto authorization = AccountAdministration::writeAuthorization();
    if (!authorization)
        return noAuthorization();
    // Carries the single values alone; aliases go through close().
    UserChanges changes;
    changes.uid = writes->uid;
    changes.gid = writes->gid;
    changes.name = writes->name;
    changes.fullName = writes->fullName;
    changes.shell = writes->shell;
    changes.home = writes->home;
    changes.pictureData = writes->pictureData;
    changes.picture = writes->picturePath;
    changes.avatar = writes->avatar;
    return DirectoryAdministration(machine()).updateUser(*authorization, guid(), changes);
}

std::optional<PlatformError> UserRecord::setAdministrator(bool administrator) const {
    record_calls::note(fmt::format("setAdministrator({})", administrator));
    const auto authorization = AccountAdministration::writeAuthorization();
    if (!authorization)
        return noAuthorization();
    // Goes straight to the directory, unlike the setters above, and does not wait for
    // commitChanges().
    return DirectoryAdministration(machine()).setAdministrator(*authorization, guid(), administrator);
}

std::optional<PlatformError> UserRecord::deleteHTTPConfig() const {
    record_calls::note("deleteHTTPConfig");
    const auto machine = this->machine();
    if (!machine)
        return refusal("The record's machine is gone.");
    const auto key = guid();
    // The section is looked up first, so a machine without web sharing is not updated at all.
    if (machine->section<WebSharingSection>())
        machine->updateSection<WebSharingSection>(
            [&key](WebSharingSection& section) { section.configurations.erase(key); });
    return std::nullopt;
}

std::optional<PlatformError> UserRecord::createHTTPConfig() const {
    record_calls::note("createHTTPConfig");
    const auto machine = this->machine();
    const auto shortName = name();
    if (!machine || !shortName)
        return refusal("A web-sharing configuration needs a short name.");
    const auto key = guid();
    // The configuration copies the short name and home folder as they are now; later changes to
    // the record do not reach it. It is stored under the GUID, so calling this again replaces the
    // entry even after a rename.
    WebSharingSection::Configuration configuration{*shortName, homeDirectory()};
    machine->updateSection<WebSharingSection>(
        [&](WebSharingSection& section) { section.configurations[key] = configuration; });
    return std::nullopt;
}

bool UserRecord::open() const {
    record_calls::note("open");
    const auto machine = this->machine();
    if (!machine || !machine->userByGUID(guid()))
        return false;
    // Only the flag is added, so single values set before open() stay held. The result can be
    // ignored because write() has no failing path.
    write([](UserRecordWrites& w) { w.opened = true; });
    return true;
}

std::optional<PlatformError> UserRecord::addValue(const std::string& value, const std::string& type) const {
    record_calls::note(fmt::format("addValue({})", value));
    if (auto problem = checkAttribute(type))
        return problem;
    // Alias edits need open() first, and they reach the directory only through close().
    if (!pendingWrites() || !pendingWrites()->opened)
        return refusal("The record is not open.");
    // Read before write(), because the change runs with writesMutex_ held.
    const auto shown = current().data;
    return write([&](UserRecordWrites& w) {
        // The first edit starts from the record's present aliases, later ones from the list
        // already held. The whole list is held each time, not the single addition.
        auto aliases = w.aliases.value_or(shown.aliases);
        aliases.push_back({freshValueID(shown), value});
        w.aliases = std::move(aliases);
    });
}

std::optional<PlatformError> UserRecord::setValue(const std::string& value, std::uint32_t valueID,
                                                  const std::string& type) const {
    record_calls::note(fmt::format("setValue({}, {})", value, valueID));
    if (auto problem = checkAttribute(type))
        return problem;
    if (!pendingWrites() || !pendingWrites()->opened)
        return refusal("The record is not open.");
    auto aliases = current().data.aliases;
    // Only aliases are searched, so the short name cannot be changed by its own value identifier;
    // setName() is the way to do that.
    const auto found =
        std::find_if(aliases.begin(), aliases.end(), [valueID](const auto& a) { return a.id == valueID; });
    if (found == aliases.end())
        return refusal(fmt::format("No alias has the value identifier {}.", valueID));
    // The identifier stays the same and only the text changes, so a caller can go on using the
    // identifier it has.
    found->value = value;
    return write([&](UserRecordWrites& w) { w.aliases = aliases; });
}

std::optional<PlatformError> UserRecord::removeValueID(std::uint32_t valueID, const std::string& type) const {
    record_calls::note(fmt::format("removeValueID({})", valueID));
    if (auto problem = checkAttribute(type))
        return problem;
    if (!pendingWrites() || !pendingWrites()->opened)
        return refusal("The record is not open.");
    auto aliases = current().data.aliases;
    // The short name is the first value; it goes only with the record.
    if (std::erase_if(aliases, [valueID](const auto& a) { return a.id == valueID; }) == 0)
        return refusal(fmt::format("No alias has the value identifier {}.", valueID));
    // Removing the last alias holds an empty list, which is not the same as no list: close() sends
    // the empty one and skips the missing one.
    return write([&](UserRecordWrites& w) { w.aliases = aliases; });
}

std::optional<PlatformError> UserRecord::close() const {
    record_calls::note("close");
    std::optional<std::vector<RecordNameValue>> aliases;
    {
        std::lock_guard lock(writesMutex_);
        if (!writes_ || !writes_->opened)
            return refusal("The record is not open.");
        auto rest = std::make_shared<UserRecordWrites>(*writes_);
        // Takes the alias list out and leaves none behind. Single values stay held for
        // commitChanges(), so closing does not store or lose them.
        aliases = std::exchange(rest->aliases, std::nullopt);
        rest->opened = false;
        // The record counts as closed from here on, whatever happens to the update below. A second
        // close() is refused, and a failed alias edit has to begin again with open().
        writes_ = std::move(rest);
    }
    // Opening and closing without touching an alias ends here and needs no authorization.
    if (!aliases)
        return std::nullopt;
    const auto authorization = AccountAdministration::writeAuthorization();
    if (!authorization)
        return noAuthorization();
    // Only the aliases are filled in, so this update does not carry a name or home folder that is
    // still waiting for commitChanges().
    UserChanges changes;
    changes.aliases = std::move(aliases);
    return DirectoryAdministration(machine()).updateUser(*authorization, guid(), changes);
}

// Group writes.

std::shared_ptr<const GroupRecordWrites> GroupRecord::pendingWrites() const {
    // Takes the lock on each call; there is no flag to skip it as there is for users. None means
    // that the group is not open.
    std::lock_guard lock(writesMutex_);
    return writes_;
}

std::optional<PlatformError> GroupRecord::write(const std::function<void(GroupRecordWrites&)>& change) const {
    std::lock_guard lock(writesMutex_);
    // A group accepts changes only between open() and close(), while a user's single values need
    // no open(). The test shares one lock with the swap below, so close() cannot slip in between
    // them.
    if (!writes_ || !writes_->opened)
        return refusal("The record is not open.");
    auto next = std::make_shared<GroupRecordWrites>(*writes_);
    change(*next);
    writes_ = std::move(next);
    return std::nullopt;
}

bool GroupRecord::open() const {
    record_calls::note("open");
    const auto machine = this->machine();
    if (!machine || !machine->groupByGUID(guid()))
        return false;
    std::lock_guard lock(writesMutex_);
    // Starts from empty writes, so opening again drops changes from an earlier open() that were
    // not closed.
    auto next = std::make_shared<GroupRecordWrites>();
    next->opened = true;
    writes_ = std::move(next);
    return true;
}

std::optional<PlatformError> GroupRecord::setRecordNameTo(const std::string& groupName) const {
    record_calls::note(fmt::format("setRecordNameTo({})", groupName));
    // The form is checked before the open state, so a malformed name is reported as such even on a
    // closed record.
    if (groupName.empty() || !AccountAdministration::followsNameRules(groupName))
        return refusal(fmt::format("\"{}\" is not a group name.", groupName));
    return write([&groupName](GroupRecordWrites& w) { w.name = groupName; });
}

std::optional<PlatformError> GroupRecord::setgid(std::int64_t groupID) const {
    record_calls::note(fmt::format("setgid({})", groupID));
    return write([groupID](GroupRecordWrites& w) { w.gid = groupID; });
}

std::optional<PlatformError> GroupRecord::setGeneratedUID(const std::string& uuid) const {
    record_calls::note(fmt::format("setGeneratedUID({})", uuid));
    // Memberships refer to groups by GUID: only a real one is written.
    const auto parsed = UUID::parse(uuid);
    if (!parsed)
        return refusal(fmt::format("{} is not a UUID.", uuid));
    // Holds the parsed UUID's own text rather than the caller's spelling, so the stored form does
    // not depend on how it was typed.
    return write([text = parsed->string()](GroupRecordWrites& w) { w.guid = text; });
}

std::optional<PlatformError> GroupRecord::close() const {
    record_calls::note("close");
    std::shared_ptr<const GroupRecordWrites> writes;
    {
        std::lock_guard lock(writesMutex_);
        if (!writes_ || !writes_->opened)
            return refusal("The record is not open.");
        // Taking the writes out also closes the record, since write() and close() both refuse when
        // none are held. As with a user, this happens before the authorization check, so a refused
        // close() drops the changes.
        writes = std::exchange(writes_, nullptr);
    }
    // A group that was opened but not changed closes successfully without an administrator.
    if (!writes->name && !writes->gid && !writes->guid)
        return std::nullopt;
    const auto authorization = AccountAdministration::writeAuthorization();
    if (!authorization)
        return noAuthorization();
    GroupChanges changes;
    changes.name = writes->name;
    changes.gid = writes->gid;
    changes.guid = writes->guid;
    // guid() still names the entry by its old GUID here, which is what the update has to find; the
    // new one travels in the changes.
    auto error = DirectoryAdministration(machine()).updateGroup(*authorization, guid(), changes);
    // The record takes on the new GUID only after the directory accepted it. Doing so earlier, or
    // after a failure, would leave it pointing at an entry that is not there.
    if (!error && writes->guid)
        adoptGUID(*writes->guid);
    return error;
}

} // namespace pane
