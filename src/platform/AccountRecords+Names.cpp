/*
 * Looks up a group by its short name and stores new full names for users and groups. Both setters
 * take the same path: fetch the record's GUID, check the name, fill one field of a change set and
 * hand it to DirectoryAdministration for the current machine. The result is that service's answer,
 * or an early error when the GUID is missing or the name is refused.
 */
#include "platform/AccountRecords+Names.h"

#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/RecordAdministration.h"

namespace pane {

std::shared_ptr<const GroupRecord> GroupRecord::findGroupByName(const std::string& name) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    auto group = machine->groupByName(name);
    // make stores revision 0, so the record's first read fetches the entry again.
    return group ? make(machine, *group) : nullptr;
}

namespace record_names {

namespace {
PlatformError invalidFullName() {
    return PlatformError{directory_status::invalidName, "The name contains characters a name cannot hold."};
}
} // namespace

std::optional<PlatformError> setFullNameAndCommit(const UserRecord& record, const std::string& fullName) {
    const auto guid = record.generatedUID();
    if (!guid)
        return PlatformError{directory_status::notFound, "The record has no GUID."};
    if (!AccountAdministration::isValidFullName(fullName))
        return invalidFullName();
    UserChanges changes;
    changes.fullName = fullName;
    return DirectoryAdministration(AccountAdministration::machine())
        .updateUser(*record_administration::heldAuthorization(), *guid, changes);
}

std::optional<PlatformError> setRealNameAndClose(const GroupRecord& record, const std::string& realName) {
    const auto guid = record.generatedUID();
    if (!guid)
        return PlatformError{directory_status::notFound, "The record has no GUID."};
    // A group's real name passes the same check as a user's full name.
    if (!AccountAdministration::isValidFullName(realName))
        return invalidFullName();
    GroupChanges changes;
    changes.realName = realName;
    return DirectoryAdministration(AccountAdministration::machine())
        .updateGroup(*record_administration::heldAuthorization(), *guid, changes);
}

} // namespace record_names

} // namespace pane
