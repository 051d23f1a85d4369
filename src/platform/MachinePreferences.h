#pragma once
// The preferences store's machine-wide layer: the values of a domain for any
// user on the current host, and the user-utilities writes of machine
// preferences. The stand-in machine has one preference store per domain that
// every user reads, so this layer is the domain's store seen machine-wide;
// values keep their type (a Boolean is not a number). Safe from any thread.

#include <optional>
#include <string>

#include "platform/Preferences.h"

namespace pane::preferences {

// The stored value for any user on the current host; none when there is none.
std::optional<Value> copyValueAnyUserCurrentHost(const std::string& key, const std::string& domain);
// Makes the domain's values for any user on the current host durable; the store
// writes through, so true exactly when there is a machine to hold them.
bool synchronizeAnyUserCurrentHost(const std::string& domain);

} // namespace pane::preferences

namespace pane {

// The account-administration service's user-utilities class.
class UserUtilities {
public:
    // The machine-wide value of a key becomes `value` (a Boolean).
    static void setMachineBOOLValue(bool value, const std::string& key, const std::string& domain);
    // The machine-wide value of a key becomes `dictionary`, its values keeping
    // their types. Only an object is a dictionary: anything else stores nothing
    // and answers false.
    static bool setMachineDictionary(const preferences::Value& dictionary, const std::string& key,
                                     const std::string& domain);
    // Stores the domain's machine-wide preferences. The store writes through, so
    // this only makes the values durable; true when they are.
    static bool setMachinePreferencesForDomain(const std::string& domain);
};

} // namespace pane
