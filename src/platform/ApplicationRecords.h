#pragma once
// The workspace's application records: which installed application has a bundle
// identifier, and where it lies. Read from the machine's "applications" section.

#include <string>

#include "platform/Result.h"

namespace pane {

struct ApplicationRecord {
    std::string bundleIdentifier;
    std::string path; // on the simulated disk
};

namespace application_records {

inline constexpr int notFoundError = -10814;

// The record of the application with that bundle identifier; an error when the
// machine has none, or only a placeholder while placeholders are not allowed.
Result<ApplicationRecord> bundleRecord(const std::string& bundleIdentifier, bool allowPlaceholder);

} // namespace application_records
} // namespace pane
