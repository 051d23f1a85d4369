#include "platform/SystemServices.h"

#include <atomic>
#include <filesystem>

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/Machine.h"

namespace pane {

namespace {
constexpr const char* diskSection = "disk";
constexpr const char* guestSection = "guest";
constexpr const char* sharingSection = "fileSharing";

nlohmann::json sectionOrObject(const Machine& machine, const char* key) {
    auto value = machine.section(key);
    return value.is_object() ? value : nlohmann::json::object();
}

std::optional<UserData> guestUser(const Machine& machine) {
    for (const auto& user : machine.users()) {
        if (user.guest)
            return user;
    }
    return std::nullopt;
}
} // namespace

namespace disk_space {

std::int64_t freeSpace(const std::string& path) {
    auto machine = AccountAdministration::machine();
    if (!machine || path.empty() || path[0] != '/')
        return -1;
    return machine->bootVolume().freeBytes;
}

bool exists(const std::string& path) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    auto resolved = machine->resolve(path);
    if (path == "/")
        return std::filesystem::exists(machine->rootFolder());
    return resolved && std::filesystem::exists(*resolved);
}

std::int64_t homeTemplateSize() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return -1;
    const auto disk = sectionOrObject(*machine, diskSection);
    const auto size = disk.find("homeTemplateBytes");
    return size != disk.end() && size->is_number_integer() ? size->get<std::int64_t>() : 0;
}

} // namespace disk_space

namespace guest_configuration {

UserData newGuestAccount() {
    UserData guest;
    guest.guid = UUID::random().string();
    guest.name = "Guest";
    guest.fullName = "Guest User";
    guest.uid = 201;
    guest.gid = 201;
    guest.home = "/Users/Guest";
    guest.guest = true;
    guest.disabled = true;
    return guest;
}

bool guestLoginEnabled() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    auto guest = guestUser(*machine);
    return guest && !guest->disabled;
}

void setGuestLoginEnabled(bool enabled) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    auto guest = guestUser(*machine);
    if (!guest || guest->disabled == !enabled)
        return;
    guest->disabled = !enabled;
    machine->updateUser(*guest);
}

bool createGuestAccount() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    if (guestUser(*machine))
        return true;
    try {
        machine->addUser(newGuestAccount());
    } catch (const std::invalid_argument&) {
        return false;
    }
    return true;
}

std::optional<FamilySettings> defaultFamilySettings() {
    return FamilySettings{{"limitAdultWebsites", true}};
}

std::optional<FamilySettings> familySettings(const UserRecord& record) {
    auto machine = AccountAdministration::machine();
    const auto guid = record.generatedUID();
    if (!machine || !guid)
        return std::nullopt;
    const auto settings = sectionOrObject(*machine, guestSection)["familySettings"];
    if (!settings.is_object() || !settings.contains(*guid) || settings[*guid].is_null())
        return std::nullopt;
    return settings[*guid];
}

void setFamilySettings(const UserRecord& record, const std::optional<FamilySettings>& settings) {
    auto machine = AccountAdministration::machine();
    const auto guid = record.generatedUID();
    if (!machine || !guid)
        return;
    auto section = sectionOrObject(*machine, guestSection);
    if (!section["familySettings"].is_object())
        section["familySettings"] = nlohmann::json::object();
    if (settings)
        section["familySettings"][*guid] = *settings;
    else
        section["familySettings"].erase(*guid);
    machine->setSection(guestSection, section);
}

} // namespace guest_configuration

namespace file_sharing {

bool guestAccessEnabled(const std::string& protocol) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    const auto sharing = sectionOrObject(*machine, sharingSection);
    const auto guests = sharing.find("guestAccess");
    if (guests == sharing.end() || !guests->is_object())
        return false;
    const auto value = guests->find(protocol);
    return value != guests->end() && value->is_boolean() && value->get<bool>();
}

void setGuestAccessEnabled(const std::string& protocol, bool enabled) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    auto sharing = sectionOrObject(*machine, sharingSection);
    if (!sharing["guestAccess"].is_object())
        sharing["guestAccess"] = nlohmann::json::object();
    sharing["guestAccess"][protocol] = enabled;
    machine->setSection(sharingSection, sharing);
}

} // namespace file_sharing

namespace sudden_termination {
namespace {
std::atomic<int> disabled{0};
}
void disable() {
    ++disabled;
}
void enable() {
    --disabled;
}
int disabledCount() {
    return disabled.load();
}
} // namespace sudden_termination

} // namespace pane
