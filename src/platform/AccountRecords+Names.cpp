#include "platform/AccountRecords+Names.h"

#include "platform/AccountAdministration.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"

namespace pane {

std::shared_ptr<const GroupRecord> GroupRecord::findGroupByName(const std::string& name) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    auto group = machine->groupByName(name);
    return group ? make(machine, *group) : nullptr;
}

namespace record_names {

namespace {
// The administrator the last authentication was granted to; without one the
// write service refuses the write and journals the refusal.
std::shared_ptr<const Authorization> heldAuthorization() {
    if (auto held = AuthenticationConfiguration::shared().heldAuthorization())
        return held;
    return std::make_shared<const Authorization>(std::vector<std::string>{},
                                                 std::map<std::string, std::vector<Secret>>{});
}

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
        .updateUser(*heldAuthorization(), *guid, changes);
}

std::optional<PlatformError> setRealNameAndClose(const GroupRecord& record, const std::string& realName) {
    const auto guid = record.generatedUID();
    if (!guid)
        return PlatformError{directory_status::notFound, "The record has no GUID."};
    if (!AccountAdministration::isValidFullName(realName))
        return invalidFullName();
    GroupChanges changes;
    changes.realName = realName;
    return DirectoryAdministration(AccountAdministration::machine())
        .updateGroup(*heldAuthorization(), *guid, changes);
}

} // namespace record_names

} // namespace pane
