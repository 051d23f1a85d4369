#pragma once
// The machine file's "identities" section: what the identity services know of
// each user record's identity, by the record's GUID: whether the online
// accounts linked to it (kept with the user's entry) may reset its password.

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct IdentitiesSection {
    static constexpr const char* key = "identities";

    struct Identity {
        bool allowsPasswordReset = false;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    std::map<std::string, Identity> identities;

    static IdentitiesSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const IdentitiesSection&, const IdentitiesSection&) = default;
};

} // namespace pane
