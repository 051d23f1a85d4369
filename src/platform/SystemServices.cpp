/*
 * Answers questions about disk space, the guest account and guest file access from the current
 * machine, and passes changes on. Reads take a copy of a section and treat a missing one as
 * default values. Guest account and family changes go through DirectoryAdministration with the
 * caller's authorization, while guest file access is written straight to its section. The
 * sudden-termination switch is separate: a process-wide counter that does not touch the machine.
 */
#include "platform/SystemServices.h"

#include <atomic>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "foundation/UUID.h"
#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/DirectoryAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/DiskSection.h"
#include "platform/sections/FileSharingSection.h"
#include "platform/sections/GuestSection.h"

namespace pane {

namespace {
// A section as the service sees it: a missing one is an empty one.
template <typename Section> Section sectionOf(const Machine& machine) {
    return machine.section<Section>().value_or(Section{});
}

// The first user marked as guest wins, and a copy is returned.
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
    // The empty test must come before the first character is read. Any absolute path gets the boot
    // volume's figure; a relative one gives -1.
    if (!machine || path.empty() || path[0] != '/')
        return -1;
    return machine->bootVolume().freeBytes;
}

bool exists(const std::string& path) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    auto resolved = machine->resolve(path);
    // The root is checked directly on the machine's root folder, whatever resolve answered for it.
    if (path == "/")
        return std::filesystem::exists(machine->rootFolder());
    return resolved && std::filesystem::exists(*resolved);
}

std::int64_t homeTemplateSize() {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return -1;
    return sectionOf<DiskSection>(*machine).homeTemplateBytes;
}

} // namespace disk_space

namespace guest_configuration {

// Only builds the record; nothing is stored here. Each call draws a new GUID, so two results are
// not the same account.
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
    // With no guest account at all, login counts as off.
    return guest && !guest->disabled;
}

std::optional<PlatformError> setGuestLoginEnabled(const Authorization& authorization, bool enabled) {
    return DirectoryAdministration(AccountAdministration::machine())
        .setGuestLoginEnabled(authorization, enabled);
}

std::optional<PlatformError> createGuestAccount(const Authorization& authorization) {
    const auto made =
        DirectoryAdministration(AccountAdministration::machine()).createGuestAccount(authorization);
    // Success becomes none and a failure its error, so the created account is not handed back.
    return made ? std::nullopt : std::optional(made.error());
}

std::optional<FamilySettings> defaultFamilySettings() {
    // The outer braces hold one name-value pair, which makes a JSON object; a single pair of
    // braces would make a two-element array.
    return FamilySettings{{"limitAdultWebsites", true}};
}

std::optional<FamilySettings> familySettings(const UserRecord& record) {
    auto machine = AccountAdministration::machine();
    const auto guid = record.generatedUID();
    if (!machine || !guid)
        return std::nullopt;
    // Settings are keyed by the record's GUID, so a record without one has none. The map is
    // copied, which keeps the found entry valid until the return.
    const auto settings = sectionOf<GuestSection>(*machine).familySettings;
    const auto found = settings.find(*guid);
    if (found == settings.end())
        return std::nullopt;
    return found->second;
}

std::optional<PlatformError> setFamilySettings(const Authorization& authorization, const UserRecord& record,
                                               const std::optional<FamilySettings>& settings) {
    // Checked here because the service is addressed by GUID; without one it is not called.
    const auto guid = record.generatedUID();
    if (!guid)
        return PlatformError{directory_status::notFound, "The record has no GUID."};
    return DirectoryAdministration(AccountAdministration::machine())
        .setFamilySettings(authorization, *guid, settings);
}

} // namespace guest_configuration

namespace file_sharing {

bool guestAccessEnabled(const std::string& protocol) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return false;
    const auto guests = sectionOf<FileSharingSection>(*machine).guestAccess;
    const auto value = guests.find(protocol);
    // A protocol with no entry counts as off.
    return value != guests.end() && value->second;
}

void setGuestAccessEnabled(const std::string& protocol, bool enabled) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    // Writing creates the protocol's entry when there is none yet.
    machine->updateSection<FileSharingSection>(
        [&](FileSharingSection& section) { section.guestAccess[protocol] = enabled; });
}

} // namespace file_sharing

namespace sudden_termination {
namespace {
// The number of open holds. Two disable() calls and one enable() leave 1, so the process is still
// held. Calls must pair up: a surplus enable() gives -1, which enabled() also reports as held.
std::atomic<int> disabled{0};
}
void disable() {
    ++disabled;
}
void enable() {
    --disabled;
}
bool enabled() {
    return disabled.load() == 0;
}
} // namespace sudden_termination

} // namespace pane
