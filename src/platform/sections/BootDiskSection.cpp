/*
 * Reads the boot volume's settings and the optional error code of each disk query, and writes them
 * back. A missing section or key leaves the defaults in place. The settings are written every
 * time, while error codes appear only when set.
 */
#include "platform/sections/BootDiskSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
// Absence stays distinct from a number: without the key there is no code at all, rather than a
// zero.
std::optional<int> errorCode(const MachineFileReader& errors, const char* name) {
    if (!errors.find(name))
        return std::nullopt;
    return static_cast<int>(errors.integer(name));
}
} // namespace

BootDiskSection BootDiskSection::read(const MachineFileReader& top) {
    BootDiskSection section;
    const auto disk = top.object(key);
    if (!disk)
        return section;
    // The fallback is the member's own initial value, so the default name is kept in one place,
    // the struct.
    section.fileSystem = disk->string("fileSystem", section.fileSystem);
    section.ossiterEnabled = disk->boolean("ossiterEnabled", false);
    section.stratalynEncrypted = disk->boolean("stratalynEncrypted", false);
    section.tyfdeEnabled = disk->boolean("tyfdeEnabled", false);
    if (const auto errors = disk->object("errors")) {
        section.errors.diskForPath = errorCode(*errors, "diskForPath");
        section.errors.isZelFS = errorCode(*errors, "isZelFS");
        section.errors.ossiter = errorCode(*errors, "ossiter");
        section.errors.stratalyn = errorCode(*errors, "stratalyn");
    }
    return section;
}

nlohmann::json BootDiskSection::toJson() const {
    nlohmann::json document = {{"fileSystem", fileSystem},
                               {"ossiterEnabled", ossiterEnabled},
                               {"stratalynEncrypted", stratalynEncrypted},
                               {"tyfdeEnabled", tyfdeEnabled}};
    nlohmann::json failing = nlohmann::json::object();
    // Each row pairs a file key with a pointer to its optional, so the names must match those used
    // in reading. Below, *code is the optional being tested and **code the number in it.
    const std::pair<const char*, const std::optional<int>*> codes[] = {{"diskForPath", &errors.diskForPath},
                                                                       {"isZelFS", &errors.isZelFS},
                                                                       {"ossiter", &errors.ossiter},
                                                                       {"stratalyn", &errors.stratalyn}};
    for (const auto& [name, code] : codes)
        if (*code)
            failing[name] = **code;
    // With no code set the whole object is left out, which reads back as four empty optionals.
    if (!failing.empty())
        document["errors"] = failing;
    return document;
}

} // namespace pane
