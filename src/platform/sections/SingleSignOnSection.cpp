/*
 * Converts the single sign-on state between the machine file and plain structs. Reading goes from
 * read() down to readDevice and readUser, which share readScripts; writing mirrors it through the
 * two static toJson overloads. Unset strings and empty script maps are left out when writing,
 * while numbers and flags are written even at their defaults.
 */
#include "platform/sections/SingleSignOnSection.h"

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
// An absent "scripts" object gives an empty map. The fields inside a script are kept as raw JSON
// and not looked at here.
std::map<std::string, nlohmann::json> readScripts(const MachineFileReader& object) {
    std::map<std::string, nlohmann::json> scripts;
    if (const auto found = object.object("scripts")) {
        for (const auto& code : found->keys()) {
            // Checked here so that a bad script stops the load, not an action.
            found->object(code);
            // The code comes from the keys of the same object, so find has an entry to
            // dereference.
            scripts[code] = *found->find(code);
        }
    }
    return scripts;
}

// An unset value writes no key at all, not a null.
void putOptional(nlohmann::json& out, const char* name, const std::optional<std::string>& value) {
    if (value)
        out[name] = *value;
}
} // namespace

// A field added here needs its counterpart in toJson(const User&), or its value is lost when the
// section is written back.
SingleSignOnSection::User SingleSignOnSection::readUser(const MachineFileReader& object) {
    User user;
    user.enabled = object.boolean("enabled", false);
    user.loginUserName = object.optionalString("loginUserName");
    user.authenticationMethod = object.integer("authenticationMethod", 0);
    user.registrationStatus = object.integer("registrationStatus", 0);
    user.actionButtonAction = object.integer("actionButtonAction", 0);
    user.actionButtonEnabled = object.boolean("actionButtonEnabled", false);
    user.tokenStatus = object.integer("tokenStatus", 0);
    user.authenticateButtonEnabled = object.boolean("authenticateButtonEnabled", false);
    user.scripts = readScripts(object);
    return user;
}

SingleSignOnSection::Device SingleSignOnSection::readDevice(const MachineFileReader& object) {
    Device device;
    device.enabled = object.boolean("enabled", false);
    device.registeredBundleIdentifier = object.optionalString("registeredBundleIdentifier");
    device.registeredExtensionName = object.optionalString("registeredExtensionName");
    device.registrationStatus = object.integer("registrationStatus", 0);
    device.actionButtonAction = object.integer("actionButtonAction", 0);
    device.actionButtonEnabled = object.boolean("actionButtonEnabled", false);
    device.accountName = object.optionalString("accountName");
    device.scripts = readScripts(object);
    return device;
}

SingleSignOnSection SingleSignOnSection::read(const MachineFileReader& top) {
    SingleSignOnSection section;
    const auto signOn = top.object(key);
    // Without the section the defaults stand: a disabled device and no users.
    if (!signOn)
        return section;
    // The device and the users are read independently, so one can be missing without affecting the
    // other.
    if (const auto device = signOn->object("device"))
        section.device = readDevice(*device);
    if (const auto users = signOn->object("users")) {
        for (const auto& name : users->keys())
            section.users[name] = readUser(*users->object(name));
    }
    return section;
}

// A default user writes the seven keys below and nothing more, as it has neither a login name nor
// scripts.
nlohmann::json SingleSignOnSection::toJson(const User& user) {
    nlohmann::json out = {{"enabled", user.enabled},
                          {"authenticationMethod", user.authenticationMethod},
                          {"registrationStatus", user.registrationStatus},
                          {"actionButtonAction", user.actionButtonAction},
                          {"actionButtonEnabled", user.actionButtonEnabled},
                          {"tokenStatus", user.tokenStatus},
                          {"authenticateButtonEnabled", user.authenticateButtonEnabled}};
    putOptional(out, "loginUserName", user.loginUserName);
    if (!user.scripts.empty())
        out["scripts"] = user.scripts;
    return out;
}

nlohmann::json SingleSignOnSection::toJson(const Device& device) {
    nlohmann::json out = {{"enabled", device.enabled},
                          {"registrationStatus", device.registrationStatus},
                          {"actionButtonAction", device.actionButtonAction},
                          {"actionButtonEnabled", device.actionButtonEnabled}};
    putOptional(out, "registeredBundleIdentifier", device.registeredBundleIdentifier);
    putOptional(out, "registeredExtensionName", device.registeredExtensionName);
    putOptional(out, "accountName", device.accountName);
    if (!device.scripts.empty())
        out["scripts"] = device.scripts;
    return out;
}

nlohmann::json SingleSignOnSection::toJson() const {
    // Starts as an explicit object so that having no users writes {}; a default-constructed json
    // would be null.
    auto users_ = nlohmann::json::object();
    for (const auto& [name, user] : users)
        users_[name] = toJson(user);
    return {{"device", toJson(device)}, {"users", users_}};
}

} // namespace pane
