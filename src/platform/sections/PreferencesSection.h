#pragma once
// The machine file's "preferences" section: the values applications stored,
// by key in their domains, and the values installed profiles force. A value
// is any JSON value and keeps its type.

#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace pane {

class MachineFileReader;

struct PreferencesSection {
    static constexpr const char* key = "preferences";

    using Domain = std::map<std::string, nlohmann::json>;
    // Domains by their name ("com.velmora.vestrane", ".GlobalPreferences").
    using Domains = std::map<std::string, Domain>;
    Domains values;
    Domains forced;

    static PreferencesSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const PreferencesSection&, const PreferencesSection&) = default;
};

} // namespace pane
