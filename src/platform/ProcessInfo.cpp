/*
 * Answers each question from the machine that AccountAdministration::machine() returns at the time
 * of the call, and keeps nothing between calls. Each function has an answer of its own for when
 * there is no machine.
 */
#include "platform/ProcessInfo.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::process_info {

std::string userName() {
    auto machine = AccountAdministration::machine();
    return machine ? machine->loginName() : std::string();
}

} // namespace pane::process_info

#include "platform/sections/DirectoryBindingSection.h"

namespace pane::process_info {

long long effectiveUserID() {
    auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DirectoryBindingSection>() : std::nullopt;
    // The fallback is read from a default-constructed section, so it stays in step with that
    // type's own initial value.
    return section ? section->effectiveUserID : DirectoryBindingSection{}.effectiveUserID;
}

bool isServerInstallation() {
    auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<DirectoryBindingSection>() : std::nullopt;
    return section && section->serverInstallation;
}

} // namespace pane::process_info
