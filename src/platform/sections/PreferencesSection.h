#pragma once
// The machine file's "preferences" section: the values applications stored,
// by key in their domains. A value is any JSON value and keeps its type. The
// login window's domain and the profile-forced values live in files of the
// simulated disk instead (platform/PreferenceFiles.h).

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

    static PreferencesSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const PreferencesSection&, const PreferencesSection&) = default;
};

} // namespace pane
