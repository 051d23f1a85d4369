/*
 * Serves machine-wide preferences from the same store as the per-application ones: reads and
 * writes are passed on to it, and no state is kept here. The two synchronizing calls write nothing
 * and just report whether there is a machine.
 */
#include "platform/MachinePreferences.h"

#include <nlohmann/json.hpp>

#include "platform/AccountAdministration.h"

namespace pane::preferences {

std::optional<Value> copyValueAnyUserCurrentHost(const std::string& key, const std::string& domain) {
    return copyAppValue(key, domain);
}

bool synchronizeAnyUserCurrentHost(const std::string&) {
    return AccountAdministration::machine() != nullptr;
}

} // namespace pane::preferences

namespace pane {

void UserUtilities::setMachineBOOLValue(bool value, const std::string& key, const std::string& domain) {
    // Wrapping the bool explicitly stores a JSON boolean, so it reads back as one and not as a
    // number.
    preferences::setAppValue(key, preferences::Value(value), domain);
}

bool UserUtilities::setMachineDictionary(const preferences::Value& dictionary, const std::string& key,
                                         const std::string& domain) {
    if (!dictionary.is_object())
        return false;
    preferences::setAppValue(key, dictionary, domain);
    return true;
}

bool UserUtilities::setMachinePreferencesForDomain(const std::string&) {
    // Every write above already reached the machine, whose change listeners save it.
    return AccountAdministration::machine() != nullptr;
}

} // namespace pane
