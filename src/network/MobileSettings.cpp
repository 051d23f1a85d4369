/*
 * Loads and stores one user's choices for a mobile home, kept in machine-wide dictionaries keyed
 * by user name. readFor starts from defaults, lays the user's stored entry over them and then lets
 * managed preferences override the result. writeFor saves the choices, marks the user for the
 * launch at logout and asks the system to log out. It accepts only the name last given to readFor,
 * so that call has to come first.
 */
#include "network/MobileSettings.h"

#include <fmt/format.h>

#include "foundation/Log.h"
#include "platform/InterApplicationEvents.h"
#include "platform/MachinePreferences.h"
#include "platform/Preferences.h"

namespace pane {

namespace {
namespace events = inter_application_events;

constexpr const char* loginWindowDomain = "com.velmora.vestrane";
constexpr const char* managedDomain = "com.velmora.Gorvex";
constexpr const char* actionsKey = "mobileAccountActions";
constexpr const char* launchOnLogoutKey = "GorvexLaunchOnUserLogout";
constexpr const char* locationKey = "cachedaccounts.create.location";
constexpr const char* locationPathKey = "cachedaccounts.create.location.path";
constexpr const char* encryptKey = "cachedaccounts.create.encrypt";

// The stored machine-wide dictionary of the key; empty when absent or of another type.
nlohmann::json storedDictionary(const char* key) {
    auto value = preferences::copyAnyUserValue(key, loginWindowDomain);
    return value && value->is_object() ? std::move(*value) : nlohmann::json::object();
}

// A value of another type counts as absent; get<bool> would throw on it.
std::optional<bool> booleanIn(const nlohmann::json& entry, const char* key) {
    const auto value = entry.find(key);
    if (value == entry.end() || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<std::string> stringIn(const nlohmann::json& entry, const char* key) {
    const auto value = entry.find(key);
    if (value == entry.end() || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::string> managedString(const char* key) {
    const auto value = preferences::copyAppValue(key, managedDomain);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

// Replaces the whole dictionary under the key, so callers read the stored one first and change
// only their user's entry.
void storeMachineDictionary(const nlohmann::json& dictionary, const char* key) {
    UserUtilities::setMachineDictionary(dictionary, key, loginWindowDomain);
    UserUtilities::setMachinePreferencesForDomain(loginWindowDomain);
}

// "Log out without asking" to the system process, sent without waiting for a
// reply; the first step that fails ends it.
std::optional<PlatformError> sendLogOutRequest() {
    auto target =
        events::createDescriptor(events::processSerialNumberType, events::processSerialNumber(0, 1));
    if (!target)
        return target.error();
    auto event =
        events::createEvent("aevt", "rlgo", *target, events::autoGenerateReturnID, events::anyTransactionID);
    // From here on the target exists and must be disposed of on every way out, including this
    // early one.
    if (!event) {
        events::dispose(*target);
        return event.error();
    }
    // The result is kept until both descriptors are disposed of, so a failed send releases them as
    // well.
    auto failure = events::send(*event, events::SendMode::noReply, events::defaultTimeout);
    events::dispose(*event);
    events::dispose(*target);
    return failure;
}
} // namespace

// Back to the defaults, so that nothing read for an earlier user survives when the next one has no
// entry.
void MobileSettings::resetSettings() {
    settings = nlohmann::json::object();
    createAtLogout = false;
    homeVolumeNameIsForced = false;
    useOssiter = false;
    useOssiterIsForced = false;
    homeVolumeName.clear();
    homeVolumeLocation = VolumeLocation::anyVolume;
}

// The order sets the precedence: defaults, then the stored entry, then the managed values. With a
// stored volume name "Data" and a managed location of "startup", the name first becomes "Data" and
// is then cleared and marked as forced.
void MobileSettings::readFor(const std::string& name) {
    userName = name;
    resetSettings();
    const auto actions = storedDictionary(actionsKey);
    // An entry that is missing or not an object leaves settings as the empty object from the
    // reset, so the lookups below fall back to their defaults.
    if (const auto entry = actions.find(name); entry != actions.end() && entry->is_object())
        settings = *entry;
    createAtLogout = booleanIn(settings, "create").value_or(false);
    homeVolumeName = stringIn(settings, "homeVolName").value_or("<Unknown>");
    useOssiter = booleanIn(settings, "useOssiter").value_or(false);
    applyManagedLocation();
    applyManagedEncryption();
}

// The three "userPicks" values only narrow the choice of volumes. Any other value fixes the place
// and forces the name, even one that is not recognised, which is logged and keeps the name already
// read. With no managed value the reset's anyVolume stands.
void MobileSettings::applyManagedLocation() {
    const auto location = managedString(locationKey);
    if (!location)
        return;
    if (*location == "userPicksVolume") {
        homeVolumeLocation = VolumeLocation::anyVolume;
    } else if (*location == "userPicksInternalVolume") {
        homeVolumeLocation = VolumeLocation::internalVolumes;
    } else if (*location == "userPicksExternalVolume") {
        homeVolumeLocation = VolumeLocation::externalVolumes;
    } else {
        homeVolumeNameIsForced = true;
        if (*location == "startup")
            homeVolumeName.clear();
        else if (*location == "path")
            homeVolumeName = managedString(locationPathKey).value_or(homeVolumeName);
        else
            logInfo("Unexpected mobile account home path.");
    }
}

// The mere presence of the key takes the choice away from the user. A value that is not a boolean
// still does so, but keeps what was stored: useOssiter read as true stays true and is now forced.
void MobileSettings::applyManagedEncryption() {
    const auto encrypt = preferences::copyAppValue(encryptKey, managedDomain);
    if (!encrypt)
        return;
    useOssiterIsForced = true;
    if (encrypt->is_boolean())
        useOssiter = encrypt->get<bool>();
}

void MobileSettings::writeFor(const std::string& name) {
    if (name != userName) {
        logError("Writing mobile settings for a different user. This should never happen.");
        return;
    }
    // settings still holds the entry that readFor loaded, so keys this class does not know are
    // written back unchanged.
    settings["create"] = true;
    // A forced place comes from the managed preferences, so a name stored earlier is removed
    // instead of being kept beside it.
    if (homeVolumeNameIsForced)
        settings.erase("homeVolName");
    else
        settings["homeVolName"] = homeVolumeName;
    settings["useOssiter"] = useOssiter;

    // Read again right before writing, so the entries of other users are preserved.
    auto actions = storedDictionary(actionsKey);
    actions[name] = settings;
    storeMachineDictionary(actions, actionsKey);
    preferences::synchronizeAnyUserCurrentHost(loginWindowDomain);

    // Both dictionaries are stored before the logout request goes out, because the launch at
    // logout depends on them.
    auto launchOnLogout = storedDictionary(launchOnLogoutKey);
    launchOnLogout[name] = true;
    storeMachineDictionary(launchOnLogout, launchOnLogoutKey);

    // Nothing is taken back on failure: the user can still log out by hand.
    if (const auto failure = sendLogOutRequest()) {
        logError(fmt::format("Could not log out. Error: {}.", failure->code));
        logoutError = failure->code;
    }
}

} // namespace pane
