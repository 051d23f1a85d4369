#pragma once
// The machine file's "guest" section: what the guest configuration keeps
// beside the guest's record, the family settings of users by their GUID.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct GuestSection {
    static constexpr const char* key = "guest";

    // An object of named limits; a user without an entry has no limits.
    using FamilySettings = nlohmann::json;
    std::map<std::string, FamilySettings> familySettings;

    static GuestSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const GuestSection&, const GuestSection&) = default;
};

} // namespace pane
