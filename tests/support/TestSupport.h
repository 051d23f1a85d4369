#pragma once
// Helpers shared by the test programs: the fresh process state every fixture
// starts from, temporary folders and a small builder for simulated machines.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Authorization.h"
#include "platform/Machine.h"
#include "platform/sections/ApplicationsSection.h"
#include "platform/sections/AvatarsSection.h"
#include "platform/sections/DiscoverySection.h"
#include "platform/sections/DiskEncryptionSection.h"
#include "platform/sections/DiskSection.h"
#include "platform/sections/DisplaySection.h"
#include "platform/sections/FileSharingSection.h"
#include "platform/sections/GuestSection.h"
#include "platform/sections/IdentitiesSection.h"
#include "platform/sections/InterApplicationEventsSection.h"
#include "platform/sections/PreferencesSection.h"
#include "platform/sections/ProcessesSection.h"
#include "platform/sections/SessionsSection.h"
#include "platform/sections/SingleSignOnSection.h"
#include "platform/sections/UserSecuritySection.h"
#include "platform/sections/VolumesSection.h"

namespace pane::testing {

// Puts the process back to how a program starts: every shared controller
// dropped, every shared table and service state made anew, no cached
// credentials. Fixtures call it when they set up and when they tear down.
void resetProcessStateForTesting();

// A fresh folder under the system's temporary folder, removed when dropped.
class TemporaryFolder {
public:
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// A file's whole content, and a file made with the given content.
std::string readFile(const std::filesystem::path& file);
void writeFile(const std::filesystem::path& file, const std::string& text);

// Builds machines in a few lines: users, groups, the logged-in user, and the
// sections later services keep their state in.
class MachineBuilder {
public:
    explicit MachineBuilder(std::filesystem::path rootFolder);

    // A standard user with a home folder under /Users and the password
    // "<name>-pw" (cheap to hash in tests, never a real one).
    MachineBuilder& user(const std::string& name, const std::string& fullName, std::int64_t uid);
    MachineBuilder& admin(const std::string& name, const std::string& fullName, std::int64_t uid);
    MachineBuilder& guest(bool enabled = false);
    // Changes the last added user.
    MachineBuilder& with(const std::function<void(UserData&)>& change);
    MachineBuilder& group(const std::string& name, const std::string& realName, std::int64_t gid,
                          std::vector<std::string> members = {});
    MachineBuilder& loggedIn(const std::string& name);

    // Sections.
    MachineBuilder& disk(DiskSection disk);
    MachineBuilder& display(DisplaySection display);
    // The window server's login sessions, one for each user ID.
    MachineBuilder& sessions(const std::vector<std::int64_t>& userIDs);
    // A value an application stored in its domain, or (forced) one a profile
    // forces; the login window's domain and the forced values go to their files
    // under the root folder, a forced null value forces the key without a value.
    MachineBuilder& preference(const std::string& domain, const std::string& key, nlohmann::json value,
                               bool forced = false);
    // Family settings of the last added user.
    MachineBuilder& familySettings(GuestSection::FamilySettings settings);
    MachineBuilder& fileSharing(FileSharingSection sharing);
    // Single sign-on: what the settings manager reports, and the applications the workspace knows.
    MachineBuilder& singleSignOn(SingleSignOnSection signOn);
    MachineBuilder& application(const std::string& bundleIdentifier, const std::string& path,
                                bool placeholder = false);
    // The user IDs owning running processes, as the list holds them.
    MachineBuilder& processOwners(std::vector<nlohmann::json> owners);
    // The boot volume uses the older full-disk encryption.
    MachineBuilder& olderDiskEncryption();
    // Online accounts linked to the last added user's identity.
    MachineBuilder& linkedAccounts(std::vector<std::string> names, bool allowPasswordReset);
    // The mounted volumes and what the disk services answer about them.
    MachineBuilder& volumes(VolumesSection volumes);
    // The statuses the inter-application event service answers, and the events already sent.
    MachineBuilder& interApplicationEvents(InterApplicationEventsSection events);

    // Disk-encryption token holders and users marked by device location.
    MachineBuilder& userSecurity(UserSecuritySection security);

    // Pictures: the animated-avatar data of the last added user.
    MachineBuilder& avatar(std::vector<std::uint8_t> data);
    // The browser for services on the local network, the DHCP lease and the
    // resolvers' host names; without it, the simulated browser with nothing to find.
    MachineBuilder& discovery(DiscoverySection discovery);

    std::unique_ptr<Machine> build();

    static std::string passwordFor(const std::string& name) { return name + "-pw"; }
    // What an authentication hands back for a user of a built machine.
    static Authorization authorizationFor(const std::string& name);

private:
    void addRecords(Machine& machine) const;
    void placeSections(Machine& machine) const;
    void writePreferenceFiles() const;

    std::filesystem::path root_;
    std::vector<UserData> users_;
    std::vector<GroupData> groups_;
    std::vector<std::string> admins_;
    std::string loginName_;
    std::optional<DiskSection> disk_;
    std::optional<DisplaySection> display_;
    std::optional<SessionsSection> sessions_;
    std::optional<PreferencesSection> preferences_;
    std::map<std::string, nlohmann::json> filePreferences_;
    std::map<std::string, nlohmann::json> forcedPreferences_;
    std::optional<GuestSection> guest_;
    std::optional<FileSharingSection> fileSharing_;
    std::optional<SingleSignOnSection> singleSignOn_;
    std::optional<UserSecuritySection> userSecurity_;
    std::optional<ApplicationsSection> applications_;
    std::optional<ProcessesSection> processes_;
    std::optional<DiskEncryptionSection> diskEncryption_;
    std::optional<IdentitiesSection> identities_;
    std::optional<VolumesSection> volumes_;
    std::optional<InterApplicationEventsSection> interApplicationEvents_;
    std::optional<AvatarsSection> avatars_;
    std::optional<DiscoverySection> discovery_;
};

} // namespace pane::testing
