#pragma once
// Small services of the stand-in platform that read and change the simulated
// machine as a whole: free space, the home-folder template, the guest
// configuration with the guest's family settings, file sharing's guest access,
// and the process's sudden-termination switch.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/Authorization.h"
#include "platform/Machine.h"
#include "platform/PlatformError.h"

namespace pane {

class UserRecord;

namespace disk_space {
// Free bytes of the volume that holds a path of the simulated disk; -1 when
// the path lies on no volume.
std::int64_t freeSpace(const std::string& path);
// Whether a path of the simulated disk exists (inside the machine's root folder).
bool exists(const std::string& path);
// The size of the home-folder template new users are made from.
std::int64_t homeTemplateSize();
} // namespace disk_space

// The guest configuration. Its writes go through the directory’s write service,
// as the administrator the authorization names, and are journalled there.
namespace guest_configuration {
// The guest account as the platform makes it (login off, a fresh GUID).
UserData newGuestAccount();
bool guestLoginEnabled();
std::optional<PlatformError> setGuestLoginEnabled(const Authorization& authorization, bool enabled);
// Makes the guest account when there is none.
std::optional<PlatformError> createGuestAccount(const Authorization& authorization);

// Family settings are an object of named limits; none (or anything but an
// object) means no limits.
using FamilySettings = nlohmann::json;
std::optional<FamilySettings> defaultFamilySettings();
std::optional<FamilySettings> familySettings(const UserRecord& record);
std::optional<PlatformError> setFamilySettings(const Authorization& authorization, const UserRecord& record,
                                               const std::optional<FamilySettings>& settings);
} // namespace guest_configuration

namespace file_sharing {
bool guestAccessEnabled(const std::string& protocol);
void setGuestAccessEnabled(const std::string& protocol, bool enabled);
} // namespace file_sharing

namespace sudden_termination {
// Each disable() holds the process off being ended suddenly until its enable().
void disable();
void enable();
// Whether the system may end the process without asking it: no hold is open.
bool enabled();
} // namespace sudden_termination

} // namespace pane
