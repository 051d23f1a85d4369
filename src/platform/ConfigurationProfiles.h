#pragma once
// The configuration-profile service: installed profiles force preference
// values, one JSON file per domain in "/Library/Managed Preferences" of the
// simulated disk (read by the preferences store). While it watches that
// folder, 0.5 s after the last change there it posts the
// profile-preferences-changed distributed notification, whose "ProfileTypes"
// lists the domains whose forced values changed.

#include <string>

namespace pane::configuration_profiles {

inline constexpr const char* profilePreferencesChangedNotification =
    "com.velmora.profiles.profilePreferencesChanged";
inline constexpr const char* profileTypesKey = "ProfileTypes";
inline constexpr double settleDelay = 0.5;

// Starts watching the folder of the machine in use (making it when missing);
// the domains' values as they are now are the ones later changes are told against.
void startWatching();
void stopWatching();

} // namespace pane::configuration_profiles
