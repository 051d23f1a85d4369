// The machine file: reading it strictly (a bad field names the file and the
// field), writing it back, and saving it atomically.

#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "foundation/Base64.h"
#include "platform/AtomicFile.h"
#include "platform/Machine.h"
#include "platform/MachineFileReader.h"
#include "platform/UserRecordFile.h"
#include "platform/sections/MachineSections.h"

namespace pane {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Both load and fromJson fall back to this name, so the folder that gets resolved and the setting
// that gets written back agree when the file names none.
constexpr const char* defaultRootFolder = "root";
// Top-level keys that are the machine's own, not sections.
const std::vector<std::string> machineKeys{"version",    "rootFolder", "loginName", "hidesSystemUsers",
                                           "bootVolume", "users",      "groups"};

// GUIDs are unique across users and groups.
using TakenGUIDs = std::set<std::string>;

std::string readGUID(const MachineFileReader& reader) {
    auto guid = reader.string("guid");
    if (guid.empty())
        reader.fail("guid", "must not be empty");
    return guid;
}

// One set travels through readUsers and then readGroups, so a clash is reported at whichever entry
// comes later: a group listed first that reuses a user's GUID fails as "groups[0].guid".
void takeGUID(const MachineFileReader& reader, const std::string& guid, TakenGUIDs& guids) {
    if (!guids.insert(guid).second)
        reader.fail("guid", fmt::format("duplicate GUID {}", guid));
}

VolumeData readBootVolume(const MachineFileReader& top) {
    VolumeData volume;
    const auto reader = top.object("bootVolume");
    // A missing or null volume is accepted and keeps the defaults of VolumeData; once the object
    // is there, all three of its fields are required.
    if (!reader)
        return volume;
    volume.name = reader->string("name");
    volume.capacityBytes = reader->integer("capacityBytes");
    volume.freeBytes = reader->integer("freeBytes");
    // The two tests together also rule out a negative capacity. With capacityBytes 100, a
    // freeBytes of 100 passes, while 120 or -1 stops the load at "bootVolume.freeBytes".
    if (volume.freeBytes < 0 || volume.freeBytes > volume.capacityBytes)
        reader->fail("freeBytes", "must lie between 0 and capacityBytes");
    return volume;
}

std::vector<std::uint8_t> readPictureData(const MachineFileReader& reader) {
    const auto encoded = reader.optionalString("pictureData");
    if (!encoded)
        return {};
    auto decoded = base64::decode(*encoded);
    // fail does not return, so the value taken below is there. It is moved out explicitly because
    // returning *decoded by itself would copy the bytes.
    if (!decoded)
        reader.fail("pictureData", "expected base64 text");
    return std::move(*decoded);
}

// The guid and uid are required; the other fields read here may be missing. The fallbacks are half
// of a pair with userToJson, which leaves out flags that are false and a "local" that is true.
// Changing a default here without changing the writer would alter such users on the next load.
UserData readUser(const MachineFileReader& reader) {
    UserData user;
    user.guid = readGUID(reader);
    user.name = reader.optionalString("name");
    user.fullName = reader.string("fullName", std::string());
    user.uid = reader.integer("uid");
    user.gid = reader.integer("gid", 20);
    user.home = reader.string("home", std::string());
    user.shell = reader.string("shell", std::string("/bin/zsh"));
    user.guest = reader.boolean("guest", false);
    user.hidden = reader.boolean("hidden", false);
    user.sharingOnly = reader.boolean("sharingOnly", false);
    user.onlineAccountLogin = reader.boolean("onlineAccountLogin", false);
    user.disabled = reader.boolean("disabled", false);
    user.picture = reader.string("picture", std::string());
    user.pictureData = readPictureData(reader);
    user.local = reader.boolean("local", true);
    user.mobileHome = reader.boolean("mobileHome", false);
    user.passwordServer = reader.boolean("passwordServer", false);
    user.passwordHash = reader.string("passwordHash", std::string());
    // A missing hash is allowed and simply matches no password, since passwordMatches answers
    // false for it. Text that does not start with '$', such as "secret", is refused here, before
    // it can enter the machine and be saved again.
    if (!user.passwordHash.empty() && user.passwordHash[0] != '$')
        reader.fail("passwordHash", "must be a crypt(3) hash, never a clear password");
    readAdvancedAttributes(reader, user);
    return user;
}

// The "users" list must be present but may be empty. Each entry is checked against those before
// it, so the error points at the later of two duplicates: if entries 0 and 2 both have uid 501,
// the load stops at "users[2].uid".
std::vector<UserData> readUsers(const MachineFileReader& top, TakenGUIDs& guids) {
    std::vector<UserData> users;
    std::set<std::string> names;
    std::set<std::int64_t> uids;
    for (std::size_t i = 0; i < top.list("users").size(); ++i) {
        const auto reader = top.element("users", i);
        auto user = readUser(reader);
        takeGUID(reader, user.guid, guids);
        if (!uids.insert(user.uid).second)
            reader.fail("uid", fmt::format("duplicate user ID {}", user.uid));
        // Users without a name stay out of the set, so several of them can be in one file.
        if (user.name && !names.insert(*user.name).second)
            reader.fail("name", fmt::format("duplicate short name \"{}\"", *user.name));
        users.push_back(std::move(user));
    }
    return users;
}

// Names and IDs are checked among groups alone, so a user and a group may share a name or a
// number; just the GUID set is shared with the users. The three member lists may be missing and
// then read as empty.
std::vector<GroupData> readGroups(const MachineFileReader& top, TakenGUIDs& guids) {
    std::vector<GroupData> groups;
    std::set<std::string> names;
    std::set<std::int64_t> gids;
    for (std::size_t i = 0; i < top.list("groups").size(); ++i) {
        const auto reader = top.element("groups", i);
        GroupData group;
        group.guid = readGUID(reader);
        group.name = reader.string("name");
        group.realName = reader.string("realName", std::string());
        group.gid = reader.integer("gid");
        group.members = reader.strings("members");
        group.nestedGroups = reader.strings("nestedGroups");
        group.memberGUIDs = reader.strings("memberGUIDs");
        takeGUID(reader, group.guid, guids);
        if (!gids.insert(group.gid).second)
            reader.fail("gid", fmt::format("duplicate group ID {}", group.gid));
        if (!names.insert(group.name).second)
            reader.fail("name", fmt::format("duplicate group name \"{}\"", group.name));
        groups.push_back(std::move(group));
    }
    return groups;
}

json userToJson(const UserData& user) {
    json out = {{"guid", user.guid}, {"fullName", user.fullName}, {"uid", user.uid},
                {"gid", user.gid},   {"home", user.home},         {"shell", user.shell}};
    // The reader treats null as missing, so a user without a name comes back without one.
    out["name"] = user.name ? json(*user.name) : json(nullptr);
    // Flags are written only when they differ from what a missing one means.
    const std::pair<const char*, bool> flags[] = {{"guest", user.guest},
                                                  {"hidden", user.hidden},
                                                  {"sharingOnly", user.sharingOnly},
                                                  {"onlineAccountLogin", user.onlineAccountLogin},
                                                  {"disabled", user.disabled},
                                                  {"mobileHome", user.mobileHome},
                                                  {"passwordServer", user.passwordServer}};
    for (const auto& [key, set] : flags) {
        if (set)
            out[key] = true;
    }
    if (!user.local)
        out["local"] = false;
    if (!user.picture.empty())
        out["picture"] = user.picture;
    if (!user.pictureData.empty())
        out["pictureData"] = base64::encode(user.pictureData);
    if (!user.passwordHash.empty())
        out["passwordHash"] = user.passwordHash;
    writeAdvancedAttributes(user, out);
    return out;
}

json groupToJson(const GroupData& group) {
    json out = {{"guid", group.guid}, {"name", group.name},       {"realName", group.realName},
                {"gid", group.gid},   {"members", group.members}, {"nestedGroups", group.nestedGroups}};
    // Leaving out an empty list loses nothing, because strings() gives an empty list for a missing
    // key.
    if (!group.memberGUIDs.empty())
        out["memberGUIDs"] = group.memberGUIDs;
    return out;
}

json parseFile(const fs::path& file) {
    const std::string name = file.string();
    // A folder opens as a stream on Linux and only fails to read, which says nothing useful.
    if (std::error_code ignored; fs::is_directory(file, ignored))
        throw MachineFileError(name, "", "is a folder, not a machine file");
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw MachineFileError(name, "", fmt::format("cannot be read: {}", std::strerror(errno)));
    std::stringstream buffer;
    // The whole text is gathered before parsing. An empty file gives empty text, which the parser
    // rejects, so it ends as the "not valid JSON" error below.
    buffer << in.rdbuf();
    if (in.bad())
        throw MachineFileError(name, "", "cannot be read");
    try {
        return json::parse(buffer.str());
    } catch (const json::parse_error& error) {
        // The parser's exception knows nothing of the file, so it is turned into the error type
        // callers of load get for the other problems found here. The file was read in binary, so
        // the position counts the bytes as they are on disk.
        throw MachineFileError(name, "", fmt::format("not valid JSON (byte {})", error.byte));
    }
}

} // namespace

// The document is parsed once and read by two readers: this one needs just the root folder, and
// fromJson reads the rest. It must stay alive until both are done, because readers hold references
// into it.
std::unique_ptr<Machine> Machine::load(const fs::path& file) {
    const json document = parseFile(file);
    const MachineFileReader top(document, "", file.string());
    fs::path root = top.string("rootFolder", std::string(defaultRootFolder));
    // A relative root belongs to the machine file's folder, not to the working directory: "root"
    // in "/data/machine.json" becomes "/data/root". An absolute one is used as it stands.
    if (root.is_relative())
        root = file.parent_path() / root;
    auto machine = fromJson(document, file.string(), root);
    // fromJson leaves the file unset, and save and saveIfChanged write to it. No lock is needed
    // yet, as the machine has not been handed to anyone.
    machine->file_ = file;
    // What the file holds, in the form a save writes: a save of an unchanged machine can be skipped.
    machine->savedText_ = machine->toJson().dump(2) + "\n";
    return machine;
}

// Builds a machine from a document that need not come from disk; fileName serves the error
// messages. The first bad field throws, and the unfinished machine is freed with its pointer, so
// callers never get half of one.
std::unique_ptr<Machine> Machine::fromJson(const json& document, const std::string& fileName,
                                           const fs::path& rootFolder) {
    const MachineFileReader top(document, "", fileName);
    auto machine = std::make_unique<Machine>();
    machine->rootFolder_ = rootFolder;
    // The setting is kept as the file spells it, apart from the resolved folder, so that a save
    // writes "root" again and not an absolute path.
    machine->rootFolderSetting_ = top.string("rootFolder", std::string(defaultRootFolder));
    machine->loginName_ = top.string("loginName", std::string());
    machine->hidesSystemUsers_ = top.boolean("hidesSystemUsers", true);
    machine->bootVolume_ = readBootVolume(top);
    TakenGUIDs guids;
    machine->users_ = readUsers(top, guids);
    machine->groups_ = readGroups(top, guids);
    *machine->sections_ = MachineSections::read(top, machineKeys);
    return machine;
}

json Machine::toJson() const {
    // Holding the lock for the whole build makes the result one moment of the machine: users,
    // groups and sections cannot come from either side of a change.
    std::lock_guard lock(mutex_);
    json out = {{"version", 1},
                {"rootFolder", rootFolderSetting_},
                {"loginName", loginName_},
                {"hidesSystemUsers", hidesSystemUsers_},
                {"bootVolume",
                 {{"name", bootVolume_.name},
                  {"capacityBytes", bootVolume_.capacityBytes},
                  {"freeBytes", bootVolume_.freeBytes}}}};
    json users = json::array();
    for (const auto& user : users_)
        users.push_back(userToJson(user));
    json groups = json::array();
    for (const auto& group : groups_)
        groups.push_back(groupToJson(group));
    out["users"] = std::move(users);
    out["groups"] = std::move(groups);
    sections_->writeTo(out);
    return out;
}

// saveMutex_ covers both taking the text and writing it. Otherwise a slower save could put its
// older text over a newer one. The machine's own mutex_ is taken inside toJson and released before
// the disk is touched, so the order is saveMutex_ first, then mutex_.
void Machine::save() const {
    std::lock_guard lock(saveMutex_);
    auto text = toJson().dump(2) + "\n";
    atomic_file::write(file_, text);
    // Updated after the write, so if the write throws, the old text stays and the next
    // saveIfChanged still sees a difference and tries again.
    savedText_ = std::move(text);
}

bool Machine::saveIfChanged() const {
    std::lock_guard lock(saveMutex_);
    auto text = toJson().dump(2) + "\n";
    // Comparing text works because JSON objects keep their keys sorted: the order in which fields
    // were set does not show. The dump must use the same indent and final newline as in load and
    // save, or an unchanged machine would look changed.
    if (text == savedText_)
        return false;
    atomic_file::write(file_, text);
    savedText_ = std::move(text);
    return true;
}

// Writes a copy elsewhere and leaves savedText_ alone, so changes not yet in the machine's own
// file still count as unsaved.
void Machine::saveTo(const fs::path& file) const {
    atomic_file::write(file, toJson().dump(2) + "\n");
}

void Machine::setSaveHookForTesting(std::function<void(const fs::path&)> hook) {
    atomic_file::setHookForTesting(std::move(hook));
}

} // namespace pane
