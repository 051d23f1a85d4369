#include "platform/ProcessInfo.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::process_info {

std::string userName() {
    auto machine = AccountAdministration::machine();
    return machine ? machine->loginName() : std::string();
}

} // namespace pane::process_info
