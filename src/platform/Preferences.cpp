#include "platform/Preferences.h"

#include <mutex>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"

namespace pane::preferences {

namespace {
constexpr const char* sectionKey = "preferences";
constexpr const char* storedKey = "values";
constexpr const char* forcedKey = "forced";

// Serializes read-modify-write of the section across threads.
std::mutex& writeMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<Value> lookUp(const Machine& machine, const char* layer, const std::string& key,
                            const std::string& domain) {
    const auto section = machine.section(sectionKey);
    if (!section.is_object())
        return std::nullopt;
    const auto values = section.find(layer);
    if (values == section.end() || !values->is_object())
        return std::nullopt;
    const auto domainValues = values->find(domain);
    if (domainValues == values->end() || !domainValues->is_object())
        return std::nullopt;
    const auto value = domainValues->find(key);
    if (value == domainValues->end() || value->is_null())
        return std::nullopt;
    return *value;
}

void store(const char* layer, const std::string& key, const std::optional<Value>& value,
           const std::string& domain) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    std::lock_guard lock(writeMutex());
    auto section = machine->section(sectionKey);
    if (!section.is_object())
        section = Value::object();
    if (!section[layer].is_object())
        section[layer] = Value::object();
    auto& domainValues = section[layer][domain];
    if (!domainValues.is_object())
        domainValues = Value::object();
    if (value)
        domainValues[key] = *value;
    else
        domainValues.erase(key);
    machine->setSection(sectionKey, std::move(section));
}
} // namespace

std::optional<Value> copyAppValue(const std::string& key, const std::string& applicationID) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    if (auto forced = lookUp(*machine, forcedKey, key, applicationID))
        return forced;
    return lookUp(*machine, storedKey, key, applicationID);
}

std::optional<bool> appBooleanValue(const std::string& key, const std::string& applicationID) {
    auto value = copyAppValue(key, applicationID);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

bool appValueIsForced(const std::string& key, const std::string& applicationID) {
    auto machine = AccountAdministration::machine();
    return machine && lookUp(*machine, forcedKey, key, applicationID).has_value();
}

void setAppValue(const std::string& key, const std::optional<Value>& value,
                 const std::string& applicationID) {
    store(storedKey, key, value, applicationID);
}

void setForcedValue(const std::string& key, const std::optional<Value>& value,
                    const std::string& applicationID) {
    store(forcedKey, key, value, applicationID);
}

} // namespace pane::preferences
