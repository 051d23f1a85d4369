#pragma once
// Preference domains kept in files of the simulated disk rather than in the
// machine file: the login window's domain, which other programs change behind
// the pane's back, and the values installed configuration profiles force, one
// file per domain. Each file is a JSON object of the domain's keys, replaced
// atomically. Paths are resolved inside the machine's root folder. Safe from
// any thread.

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace pane::preference_files {

// The login window's domain and its file.
inline constexpr const char* loginWindowDomain = "com.velmora.vestrane";
inline constexpr const char* loginWindowFile = "/Library/Preferences/com.velmora.vestrane.plist";
// The folder of the profile-forced values.
inline constexpr const char* managedPreferencesFolder = "/Library/Managed Preferences";

// The file that holds a domain's stored values; none for a domain kept in the machine file.
std::optional<std::string> storedValuesFile(const std::string& domain);
// The file of a domain's forced values; none for a name that cannot be a file name.
std::optional<std::string> forcedValuesFile(const std::string& domain);

// A file's keys and values; an empty object when it is missing or unreadable.
nlohmann::json read(const std::string& machinePath);
// Changes one key (none removes it) of a file. A profile's file left empty is
// removed (the profile is gone); a domain's file stays, as "{}". False when the
// file cannot be written (outside the root, no machine, a failed write).
bool update(const std::string& machinePath, const std::string& key,
            const std::optional<nlohmann::json>& value);

// Makes the login window's file (empty) and the folder of the automatic-login
// password file when the machine in use lacks them, as a system always has them.
void prepareSystemFiles();

} // namespace pane::preference_files
