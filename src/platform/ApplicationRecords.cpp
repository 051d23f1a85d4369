/*
 * Finds an application by scanning the current machine's list in order and returning the first
 * acceptable match; no machine, no section and no match all end in the same error.
 */
#include "platform/ApplicationRecords.h"

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/ApplicationsSection.h"

namespace pane::application_records {

Result<ApplicationRecord> bundleRecord(const std::string& bundleIdentifier, bool allowPlaceholder) {
    const PlatformError notFound{notFoundError,
                                 "No application has the bundle identifier " + bundleIdentifier + "."};
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return notFound;
    const auto section = machine->section<ApplicationsSection>();
    if (!section)
        return notFound;
    for (const auto& application : section->applications) {
        if (application.bundleIdentifier != bundleIdentifier)
            continue;
        // Skipping instead of failing lets a real application later in the list match when a
        // placeholder with the same identifier comes first.
        if (application.placeholder && !allowPlaceholder)
            continue;
        return ApplicationRecord{application.bundleIdentifier, application.path};
    }
    return notFound;
}

} // namespace pane::application_records
