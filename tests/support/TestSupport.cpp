/*
 * Collects a description of a simulated machine through chained calls and turns it into a Machine
 * in build(). Until then nothing but the builder's own members changes: users, groups and
 * administrators go into lists, optional sections stay empty until a call fills them, and
 * preferences are sorted by where they will be stored. build() then adds the records, sets the
 * login name, places the sections and writes the preference files under the root folder. Calls
 * that speak of the last added user depend on order, so they must follow the user they mean. The
 * temporary folder and file helpers give tests a root to work in.
 */
#include "support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "foundation/SharedInstance.h"
#include "foundation/UUID.h"
#include "platform/IdentityServices.h"
#include "platform/PreferenceFiles.h"
#include "platform/SystemServices.h"
#include "platform/WindowServer.h"

namespace pane::testing {

namespace fs = std::filesystem;

void resetProcessStateForTesting() {
    shared_instances::resetAllForTesting();
    identity_services::resetForTesting();
}

TemporaryFolder::TemporaryFolder() {
    // mkdtemp replaces the six X characters in place, so it needs a writable buffer, and path_ is
    // taken from it only afterwards.
    std::string pattern = (fs::temp_directory_path() / "accounts-pane-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The overload with an error code reports a failed removal there instead of throwing, which in
    // a destructor would end the program.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

// A file that cannot be opened gives an empty string, the same as an empty file. Binary mode keeps
// the bytes as they are.
std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces existing content. The stream is a temporary, so the file is flushed and closed before
// the function returns. The parent folder must exist.
void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

MachineBuilder::MachineBuilder(fs::path rootFolder) : root_(std::move(rootFolder)) {}

// For the name "anna" the home is "/Users/anna" and the stored hash is that of "anna-pw", which is
// also what authorizationFor("anna") presents. Names are not checked for duplicates here.
MachineBuilder& MachineBuilder::user(const std::string& name, const std::string& fullName, std::int64_t uid) {
    UserData user;
    user.guid = UUID::random().string();
    user.name = name;
    user.fullName = fullName;
    user.uid = uid;
    user.home = "/Users/" + name;
    user.passwordHash = Machine::hashPassword(passwordFor(name));
    users_.push_back(std::move(user));
    return *this;
}

// Only the name is noted here; addRecords() turns it into membership of the administrators' group.
// The new account is also the last added user, so with() can follow.
MachineBuilder& MachineBuilder::admin(const std::string& name, const std::string& fullName,
                                      std::int64_t uid) {
    user(name, fullName, uid);
    admins_.push_back(name);
    return *this;
}

// The guest joins the same list as other accounts and so becomes the last added user for the calls
// that follow.
MachineBuilder& MachineBuilder::guest(bool enabled) {
    UserData user = guest_configuration::newGuestAccount();
    user.disabled = !enabled;
    users_.push_back(std::move(user));
    return *this;
}

// The change runs at once on the stored record, not in build(). A GUID should be changed before
// familySettings(), avatar() or linkedAccounts(), because they file their data under the GUID the
// user has when they are called.
MachineBuilder& MachineBuilder::with(const std::function<void(UserData&)>& change) {
    if (users_.empty())
        throw std::logic_error("with() needs a user first");
    change(users_.back());
    return *this;
}

// A group with the administrators' group name takes the place of the one addRecords() would
// otherwise make, and still receives the names given to admin().
MachineBuilder& MachineBuilder::group(const std::string& name, const std::string& realName, std::int64_t gid,
                                      std::vector<std::string> members) {
    GroupData group;
    group.guid = UUID::random().string();
    group.name = name;
    group.realName = realName;
    group.gid = gid;
    group.members = std::move(members);
    groups_.push_back(std::move(group));
    return *this;
}

MachineBuilder& MachineBuilder::loggedIn(const std::string& name) {
    loginName_ = name;
    return *this;
}

MachineBuilder& MachineBuilder::disk(DiskSection disk) {
    disk_ = disk;
    return *this;
}

MachineBuilder& MachineBuilder::display(DisplaySection display) {
    display_ = display;
    return *this;
}

// Starts from an empty section, so a second call replaces the first. An empty list still places a
// section, one without sessions, which differs from not calling this at all.
MachineBuilder& MachineBuilder::sessions(const std::vector<std::int64_t>& userIDs) {
    sessions_.emplace();
    for (const auto uid : userIDs)
        sessions_->sessions.push_back({{window_server::sessionUserIDKey, uid}});
    return *this;
}

// Picks one of three stores. Forced is tested first, so a forced value goes to the forced files
// even in a domain whose stored values have a file of their own. Other values go to that file if
// the domain has one, and else into the preferences section. Setting the same key again in the
// same store replaces its value.
MachineBuilder& MachineBuilder::preference(const std::string& domain, const std::string& key,
                                           nlohmann::json value, bool forced) {
    if (forced) {
        forcedPreferences_[domain][key] = std::move(value);
        return *this;
    }
    if (preference_files::storedValuesFile(domain)) {
        filePreferences_[domain][key] = std::move(value);
        return *this;
    }
    if (!preferences_)
        preferences_.emplace();
    preferences_->values[domain][key] = std::move(value);
    return *this;
}

// Filed under the last added user's GUID; a second call for the same user replaces the settings.
MachineBuilder& MachineBuilder::familySettings(GuestSection::FamilySettings settings) {
    if (users_.empty())
        throw std::logic_error("familySettings() needs a user first");
    if (!guest_)
        guest_.emplace();
    guest_->familySettings[users_.back().guid] = std::move(settings);
    return *this;
}

MachineBuilder& MachineBuilder::fileSharing(FileSharingSection sharing) {
    fileSharing_ = std::move(sharing);
    return *this;
}

MachineBuilder& MachineBuilder::discovery(DiscoverySection discovery) {
    discovery_ = std::move(discovery);
    return *this;
}

MachineBuilder& MachineBuilder::singleSignOn(SingleSignOnSection signOn) {
    singleSignOn_ = std::move(signOn);
    return *this;
}

MachineBuilder& MachineBuilder::userSecurity(UserSecuritySection security) {
    userSecurity_ = std::move(security);
    return *this;
}

// Calls add up: each one appends an entry to the list.
MachineBuilder& MachineBuilder::application(const std::string& bundleIdentifier, const std::string& path,
                                            bool placeholder) {
    if (!applications_)
        applications_.emplace();
    applications_->applications.push_back({bundleIdentifier, path, placeholder});
    return *this;
}

MachineBuilder& MachineBuilder::volumes(VolumesSection volumes) {
    volumes_ = std::move(volumes);
    return *this;
}

MachineBuilder& MachineBuilder::interApplicationEvents(InterApplicationEventsSection events) {
    interApplicationEvents_ = std::move(events);
    return *this;
}

// Derives the credentials from the name alone, so it also answers for a name that no machine
// holds. A user whose password hash was changed through with() no longer matches them.
Authorization MachineBuilder::authorizationFor(const std::string& name) {
    return Authorization({}, {{"username", {Secret(name)}}, {"password", {Secret(passwordFor(name))}}});
}

// Copies from the builder instead of emptying it, so it can be called again. A later call with the
// same root rewrites the preference files the earlier machine shares.
std::unique_ptr<Machine> MachineBuilder::build() {
    auto machine = std::make_unique<Machine>();
    machine->setRootFolder(root_);
    fs::create_directories(root_);
    addRecords(*machine);
    machine->setLoginName(loginName_);
    placeSections(*machine);
    return machine;
}

// Makes sure the machine has an administrators' group, even when admin() was never called and the
// group is empty.
void MachineBuilder::addRecords(Machine& machine) const {
    for (const auto& user : users_)
        machine.addUser(user);
    bool haveAdminGroup = false;
    // Taken by value because administrators may be appended: groups_ stays as described, and a
    // second build() does not add them twice.
    for (auto group : groups_) {
        if (group.name == Machine::adminGroupName) {
            haveAdminGroup = true;
            group.members.insert(group.members.end(), admins_.begin(), admins_.end());
        }
        machine.addGroup(group);
    }
    if (!haveAdminGroup) {
        GroupData admin;
        admin.guid = UUID::random().string();
        admin.name = Machine::adminGroupName;
        admin.realName = "Administrators";
        admin.gid = 80;
        admin.members = admins_;
        machine.addGroup(admin);
    }
}

MachineBuilder& MachineBuilder::avatar(std::vector<std::uint8_t> data) {
    if (users_.empty())
        throw std::logic_error("avatar() needs a user first");
    if (!avatars_)
        avatars_.emplace();
    avatars_->avatars[users_.back().guid] = std::move(data);
    return *this;
}

// A section that was not described is skipped, leaving the machine as it was for that kind.
void MachineBuilder::placeSections(Machine& machine) const {
    const auto place = [&](const auto& section) {
        if (section)
            machine.setSection(*section);
    };
    place(disk_);
    place(display_);
    place(sessions_);
    place(preferences_);
    place(guest_);
    place(fileSharing_);
    place(singleSignOn_);
    place(applications_);
    place(userSecurity_);
    place(processes_);
    place(diskEncryption_);
    place(identities_);
    place(volumes_);
    place(interApplicationEvents_);
    place(avatars_);
    // A test reaches a discovery daemon only when it asks for one, never the
    // one of the computer it runs on.
    DiscoverySection simulated;
    simulated.browser = DiscoverySection::Browser::simulated;
    // A described section is used whole, including its choice of browser; the simulated one stands
    // in only when discovery() was not called.
    machine.setSection(discovery_.value_or(simulated));
    writePreferenceFiles();
}

MachineBuilder& MachineBuilder::processOwners(std::vector<nlohmann::json> owners) {
    processes_ = ProcessesSection{std::move(owners)};
    return *this;
}

MachineBuilder& MachineBuilder::olderDiskEncryption() {
    diskEncryption_ = DiskEncryptionSection{true};
    return *this;
}

// The data is split: the names go into the user record, the reset permission into the identities
// section under the same user's GUID.
MachineBuilder& MachineBuilder::linkedAccounts(std::vector<std::string> names, bool allowPasswordReset) {
    if (users_.empty())
        throw std::logic_error("linkedAccounts() needs a user first");
    if (!identities_)
        identities_.emplace();
    users_.back().linkedOnlineNames = std::move(names);
    identities_->identities[users_.back().guid] = {allowPasswordReset};
    return *this;
}

// The machine's paths are made relative before they are joined to root_. Joining an absolute path
// would discard root_, so "/a/b" would mean that file on the computer running the tests, and the
// removals here would reach it.
void MachineBuilder::writePreferenceFiles() const {
    // The builder describes every preference: files an earlier machine in the
    // same root left behind go first.
    fs::remove_all(root_ / fs::path(preference_files::managedPreferencesFolder).relative_path());
    fs::remove(root_ / fs::path(preference_files::loginWindowFile).relative_path());
    const auto write = [&](const std::string& machinePath, const nlohmann::json& values) {
        const auto file = root_ / fs::path(machinePath).relative_path();
        fs::create_directories(file.parent_path());
        writeFile(file, values.dump(2));
    };
    // The file can be dereferenced without a check because preference() puts a domain into this
    // map only after finding that it has one.
    for (const auto& [domain, values] : filePreferences_)
        write(*preference_files::storedValuesFile(domain), values);
    for (const auto& [domain, values] : forcedPreferences_)
        write(*preference_files::forcedValuesFile(domain), values);
}

} // namespace pane::testing
