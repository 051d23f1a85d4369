/*
 * Reads two lists of short names and writes both back, even when they are empty.
 */
#include "platform/sections/UserSecuritySection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

UserSecuritySection UserSecuritySection::read(const MachineFileReader& top) {
    UserSecuritySection section;
    const auto security = top.object(key);
    if (!security)
        return section;
    // Each list is looked up before it is read, so a section with just one of them leaves the
    // other empty.
    if (security->find("tokenHolders"))
        section.tokenHolders = security->strings("tokenHolders");
    if (security->find("deviceLocationUsers"))
        section.deviceLocationUsers = security->strings("deviceLocationUsers");
    return section;
}

nlohmann::json UserSecuritySection::toJson() const {
    return {{"tokenHolders", tokenHolders}, {"deviceLocationUsers", deviceLocationUsers}};
}

} // namespace pane
