/*
 * Answers account questions from the machine AccountAdministration supplies, with a fixed answer
 * when there is none.
 */
#include "platform/LoginShells.h"

#include <filesystem>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/LoginShellsSection.h"

namespace pane {

namespace login_shells {
std::vector<std::string> validShells() {
    if (auto machine = AccountAdministration::machine())
        if (auto section = machine->section<LoginShellsSection>())
            return section->shells;
    // Reached without a machine or without its section; a section with an empty list is returned
    // empty.
    return {"/bin/bash", "/bin/csh", "/bin/dash", "/bin/ksh", "/bin/sh", "/bin/tcsh", "/bin/zsh"};
}
} // namespace login_shells

namespace file_manager {
bool existsAndIsFolder(const std::string& path) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    const auto resolved = machine->resolve(path);
    std::error_code ignored;
    // The error_code overload turns a missing path into false instead of an exception.
    return resolved && std::filesystem::is_directory(*resolved, ignored);
}
} // namespace file_manager

} // namespace pane
