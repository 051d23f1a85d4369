/*
 * Answers from the current machine's ApplicationsSection, where placeholder entries count as not
 * installed. Opening checks the location against that section, records it in
 * OpenedApplicationsSection and reports the outcome through the scheduler's global queue.
 */
#include "platform/WorkspaceApplications.h"

#include "foundation/Scheduler.h"
#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/ApplicationsSection.h"
#include "platform/sections/OpenedApplicationsSection.h"

namespace pane::workspace {

std::optional<std::string> urlForApplication(const std::string& bundleIdentifier) {
    auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<ApplicationsSection>() : std::nullopt;
    if (!section)
        return std::nullopt;
    // With several entries for one identifier, the first that is not a placeholder wins.
    for (const auto& application : section->applications) {
        if (application.bundleIdentifier == bundleIdentifier && !application.placeholder)
            return application.path;
    }
    return std::nullopt;
}

void openApplication(const std::string& location, bool /*activates*/,
                     std::function<void(std::optional<PlatformError>)> completion) {
    auto machine = AccountAdministration::machine();
    std::optional<PlatformError> error;
    bool installed = false;
    if (machine) {
        // A missing section is treated as an empty one, so nothing is installed. The flag can
        // become true only inside this branch, which is why the machine is used below without
        // another null check.
        const auto section = machine->section<ApplicationsSection>().value_or(ApplicationsSection{});
        for (const auto& application : section.applications)
            installed = installed || (application.path == location && !application.placeholder);
    }
    if (installed)
        machine->updateSection<OpenedApplicationsSection>(
            [&](OpenedApplicationsSection& section) { section.opened.push_back(location); });
    else
        error = PlatformError{-10814, "The application “" + location + "” could not be found."};
    // Success and failure both go through the queue, so the completion does not run inside this
    // call. It is called unchecked and must hold a function.
    Scheduler::global().async([completion = std::move(completion), error] { completion(error); });
}

} // namespace pane::workspace
