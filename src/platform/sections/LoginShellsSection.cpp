/*
 * Reads and writes the ordered shell list; the section is itself an array, not an object.
 */
#include "platform/sections/LoginShellsSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

LoginShellsSection LoginShellsSection::read(const MachineFileReader& top) {
    return {top.strings(key)};
}

nlohmann::json LoginShellsSection::toJson() const {
    return shells;
}

} // namespace pane
