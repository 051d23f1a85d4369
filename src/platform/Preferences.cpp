/*
 * Looks up and changes preference values in two layers: values forced by profiles, which win, and
 * stored values. A stored value lives either in a file or in the machine's PreferencesSection, and
 * storedValuesFile decides which. Reading and writing must both follow that choice, or a written
 * value would not be found again. Files are read anew on each lookup, so changes made by other
 * programs show up on the next call.
 */
#include "platform/Preferences.h"

#include <nlohmann/json.hpp>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/PreferenceFiles.h"
#include "platform/sections/PreferencesSection.h"

namespace pane::preferences {

namespace {
// Treats a JSON null like a missing key, so a forced null does not hide a stored value.
std::optional<Value> present(const nlohmann::json& values, const std::string& key) {
    const auto value = values.find(key);
    if (value == values.end() || value->is_null())
        return std::nullopt;
    return *value;
}

std::optional<Value> storedValue(const std::string& key, const std::string& domain) {
    // A domain with a file is answered from that file alone; a key missing there is not looked for
    // in the section.
    if (const auto file = preference_files::storedValuesFile(domain))
        return present(preference_files::read(*file), key);
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto section = machine->section<PreferencesSection>();
    if (!section)
        return std::nullopt;
    const auto values = section->values.find(domain);
    if (values == section->values.end())
        return std::nullopt;
    const auto value = values->second.find(key);
    if (value == values->second.end() || value->second.is_null())
        return std::nullopt;
    return value->second;
}

nlohmann::json forcedValues(const std::string& domain) {
    const auto file = preference_files::forcedValuesFile(domain);
    return file ? preference_files::read(*file) : nlohmann::json::object();
}
} // namespace

std::optional<Value> copyAppValue(const std::string& key, const std::string& applicationID) {
    // If the forced file has the key as true and the stored value is false, the result is true.
    // The stored layer is read only when the forced one has nothing.
    if (auto forced = present(forcedValues(applicationID), key))
        return forced;
    return storedValue(key, applicationID);
}

std::optional<bool> appBooleanValue(const std::string& key, const std::string& applicationID) {
    auto value = copyAppValue(key, applicationID);
    // Nothing is converted: the number 1 or the text "true" gives none, just like a missing key.
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

bool appValueIsForced(const std::string& key, const std::string& applicationID) {
    return forcedValues(applicationID).contains(key);
}

// Passes over the forced layer, so with true forced and false stored it returns false where
// copyAppValue returns true.
std::optional<Value> copyAnyUserValue(const std::string& key, const std::string& applicationID) {
    return storedValue(key, applicationID);
}

void setAppValue(const std::string& key, const std::optional<Value>& value,
                 const std::string& applicationID) {
    if (const auto file = preference_files::storedValuesFile(applicationID)) {
        preference_files::update(*file, key, value);
        return;
    }
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    machine->updateSection<PreferencesSection>([&](PreferencesSection& section) {
        // The lookup creates the domain's map on first use, even when the key is only to be
        // erased, and erasing the last key leaves an empty map behind.
        auto& values = section.values[applicationID];
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    });
}

void setForcedValue(const std::string& key, const std::optional<Value>& value,
                    const std::string& applicationID) {
    // A domain that cannot be a file name is ignored. Clearing the last forced key makes update
    // remove the file, after which copyAppValue returns the stored values again.
    if (const auto file = preference_files::forcedValuesFile(applicationID))
        preference_files::update(*file, key, value);
}

} // namespace pane::preferences
