#pragma once
// The preferences store: values by key in application domains, and the values
// that installed configuration profiles force. Values keep their type: a
// Boolean is not a number and a number is not a Boolean. Kept in the machine's
// "preferences" section, but for the login window's domain, which has a file
// of its own; forced values come from the profiles' files (PreferenceFiles.h).
// Safe from any thread.

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace pane::preferences {

using Value = nlohmann::json;

// The domain of the running application (the pane's own preferences).
inline constexpr const char* currentApplication = "com.velmora.preferences.accounts";
// The domain every application reads (the global domain).
inline constexpr const char* anyApplication = ".GlobalPreferences";

// The ordinary application lookup: a forced value when a profile sets one, else
// the stored value; none when neither exists.
std::optional<Value> copyAppValue(const std::string& key, const std::string& applicationID);
// The value as a Boolean; none when it is missing or of another type.
std::optional<bool> appBooleanValue(const std::string& key, const std::string& applicationID);
// Whether a profile forces the key (it may force it without a value).
bool appValueIsForced(const std::string& key, const std::string& applicationID);
// The value stored for any user on the current host, forced values left aside.
std::optional<Value> copyAnyUserValue(const std::string& key, const std::string& applicationID);

// Stores (or, with none, removes) a value of the domain.
void setAppValue(const std::string& key, const std::optional<Value>& value, const std::string& applicationID);
// What an installed profile forces (none: the profile no longer sets the key;
// a null value: forced without a value).
void setForcedValue(const std::string& key, const std::optional<Value>& value,
                    const std::string& applicationID);

} // namespace pane::preferences
