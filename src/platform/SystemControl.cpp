/*
 * Looks up system control values and extension bundles in the machine's volumes section, and finds
 * resource files inside a bundle. A missing machine, section or entry all come back as none.
 * Bundle lookup and resource lookup chain: the folder from the first is the bundle argument of the
 * second.
 */
#include "platform/SystemControl.h"

#include <filesystem>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/VolumesSection.h"

namespace pane {

namespace {
std::optional<VolumesSection> volumesSection() {
    const auto machine = AccountAdministration::machine();
    return machine ? machine->section<VolumesSection>() : std::nullopt;
}
} // namespace

std::optional<std::int64_t> system_control::readInt64(const std::string& name) {
    const auto section = volumesSection();
    if (!section)
        return std::nullopt;
    const auto value = section->systemControls.find(name);
    if (value == section->systemControls.end())
        return std::nullopt;
    return value->second;
}

std::optional<std::string> kernel_extensions::bundlePath(const std::string& identifier) {
    const auto section = volumesSection();
    if (!section)
        return std::nullopt;
    const auto bundle = section->bundles.find(identifier);
    if (bundle == section->bundles.end())
        return std::nullopt;
    return bundle->second;
}

std::optional<std::string> kernel_extensions::resourcePath(const std::string& bundle,
                                                           const std::string& name) {
    const auto machine = AccountAdministration::machine();
    // The name must be a single path component, so "icons/a.png" is refused.
    if (!machine || name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    const auto path = (std::filesystem::path(bundle) / "Contents" / "Resources" / name).string();
    const auto resolved = machine->resolve(path);
    // With an error code, a file system failure reads as no file instead of throwing.
    std::error_code error;
    if (!resolved || !std::filesystem::is_regular_file(*resolved, error))
        return std::nullopt;
    // The simulated path is returned, not the resolved one, so a caller has to resolve it again to
    // open the file.
    return path;
}

} // namespace pane
