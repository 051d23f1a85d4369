// The user record class's lookups that the login options use.

#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/sections/BootDiskSection.h"

namespace pane {

// The lookup covers the one installed machine, and the parent flag is ignored, so both of its
// values give the same answer. Null means no machine or no user of that name.
std::shared_ptr<const UserRecord> UserRecord::findUserByName(const std::string& name, bool /*searchParent*/) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto user = machine->userByName(name);
    return user ? make(machine, *user) : nullptr;
}

bool UserRecord::isTYFDEEnabled() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    const auto disk = machine->section<BootDiskSection>();
    // A machine without a boot disk section counts as not enabled.
    return disk && disk->tyfdeEnabled;
}

} // namespace pane
