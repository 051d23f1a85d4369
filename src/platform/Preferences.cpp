#include "platform/Preferences.h"

#include <nlohmann/json.hpp>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/PreferencesSection.h"

namespace pane::preferences {

namespace {
enum class Layer { stored, forced };

const PreferencesSection::Domains& domainsOf(const PreferencesSection& section, Layer layer) {
    return layer == Layer::forced ? section.forced : section.values;
}

std::optional<Value> lookUp(const PreferencesSection& section, Layer layer, const std::string& key,
                            const std::string& domain) {
    const auto& domains = domainsOf(section, layer);
    const auto values = domains.find(domain);
    if (values == domains.end())
        return std::nullopt;
    const auto value = values->second.find(key);
    if (value == values->second.end() || value->second.is_null())
        return std::nullopt;
    return value->second;
}

std::optional<Value> lookUp(Layer layer, const std::string& key, const std::string& domain) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto section = machine->section<PreferencesSection>();
    return section ? lookUp(*section, layer, key, domain) : std::nullopt;
}

void store(Layer layer, const std::string& key, const std::optional<Value>& value,
           const std::string& domain) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    machine->updateSection<PreferencesSection>([&](PreferencesSection& section) {
        auto& values = (layer == Layer::forced ? section.forced : section.values)[domain];
        if (value)
            values[key] = *value;
        else
            values.erase(key);
    });
}
} // namespace

std::optional<Value> copyAppValue(const std::string& key, const std::string& applicationID) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    const auto section = machine->section<PreferencesSection>();
    if (!section)
        return std::nullopt;
    if (auto forced = lookUp(*section, Layer::forced, key, applicationID))
        return forced;
    return lookUp(*section, Layer::stored, key, applicationID);
}

std::optional<bool> appBooleanValue(const std::string& key, const std::string& applicationID) {
    auto value = copyAppValue(key, applicationID);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

bool appValueIsForced(const std::string& key, const std::string& applicationID) {
    return lookUp(Layer::forced, key, applicationID).has_value();
}

void setAppValue(const std::string& key, const std::optional<Value>& value,
                 const std::string& applicationID) {
    store(Layer::stored, key, value, applicationID);
}

void setForcedValue(const std::string& key, const std::optional<Value>& value,
                    const std::string& applicationID) {
    store(Layer::forced, key, value, applicationID);
}

} // namespace pane::preferences
