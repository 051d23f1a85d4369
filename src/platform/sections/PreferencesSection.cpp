/*
 * Reads preferences into a two-level map, from domain name to value key to raw JSON, and writes it
 * back under the same layer key.
 */
#include "platform/sections/PreferencesSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
constexpr const char* valuesKey = "values";

PreferencesSection::Domains readLayer(const MachineFileReader& preferences, const char* layerKey) {
    PreferencesSection::Domains domains;
    const auto layer = preferences.object(layerKey);
    if (!layer)
        return domains;
    for (const auto& name : layer->keys()) {
        const auto domain = layer->object(name);
        // Indexing creates the domain before its values are copied, so a domain without values is
        // kept.
        auto& values = domains[name];
        for (const auto& valueKey : domain->keys())
            values[valueKey] = *domain->find(valueKey);
    }
    return domains;
}
} // namespace

PreferencesSection PreferencesSection::read(const MachineFileReader& top) {
    PreferencesSection section;
    if (const auto preferences = top.object(key)) {
        section.values = readLayer(*preferences, valuesKey);
    }
    return section;
}

nlohmann::json PreferencesSection::toJson() const {
    auto out = nlohmann::json::object();
    // Without domains the section is an empty object, and readLayer() turns the missing layer back
    // into an empty map.
    if (!values.empty())
        out[valuesKey] = values;
    return out;
}

} // namespace pane
