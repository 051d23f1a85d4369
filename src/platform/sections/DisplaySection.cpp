/*
 * Reads the optional backing scale and writes it only when present, so a machine without a main
 * screen saves an empty object.
 */
#include "platform/sections/DisplaySection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

DisplaySection DisplaySection::read(const MachineFileReader& top) {
    const auto display = top.object(key);
    DisplaySection section;
    if (!display)
        return section;
    section.backingScale = display->optionalNumber("backingScale");
    // An absent scale passes, but 0 is rejected along with the negative values.
    if (section.backingScale && *section.backingScale <= 0)
        display->fail("backingScale", "must be above 0");
    return section;
}

nlohmann::json DisplaySection::toJson() const {
    auto out = nlohmann::json::object();
    if (backingScale)
        out["backingScale"] = *backingScale;
    return out;
}

} // namespace pane
