#pragma once
// The simulated computer that the stand-in platform services run over: the local
// directory's users and groups, the boot volume, the folder that stands for the
// disk and the typed sections later services keep their state in. Loaded from
// and saved to a JSON machine file (MachineFile.cpp). Safe to call from any
// thread: the machine guards its own state.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/MachineFileError.h"

#include "platform/Journal.h"

namespace pane {

struct MachineSections;

// One value of a record's multi-valued record-name attribute, with the value
// identifier the directory gave it (stable across edits of other values).
struct RecordNameValue {
    std::uint32_t id = 0;
    std::string value;

    friend bool operator==(const RecordNameValue&, const RecordNameValue&) = default;
};

struct UserData {
    std::string guid;
    std::optional<std::string> name; // short name; a record may lack one
    std::string fullName;
    std::int64_t uid = 0;
    std::int64_t gid = 20;
    std::string home; // a path inside the machine's root folder
    std::string shell = "/bin/zsh";
    bool guest = false;
    bool hidden = false;
    bool sharingOnly = false;        // an identity that can only use shared folders
    bool onlineAccountLogin = false; // logs in with the maker's online account
    bool disabled = false;
    std::string picture;                   // a picture file inside the root folder, or empty
    std::vector<std::uint8_t> pictureData; // encoded picture bytes kept in the record, or empty
    bool local = true;                     // lives in the local directory node
    bool mobileHome = false;               // a network user with a local (mobile) home folder
    bool passwordServer = false;           // authenticates through a password server
    std::string passwordHash;              // crypt(3); never the clear text
    // Advanced attributes.
    std::uint32_t nameValueID = 0;              // value identifier of the short name
    std::vector<RecordNameValue> aliases;       // the further record names
    std::string authenticationAuthority;        // read only here
    std::vector<std::string> linkedOnlineNames; // linked online-account names
    // Pictures.
    bool canChangePicture = true; // the user may change their own picture
    bool newUser = false;         // the directory still treats the record as newly made

    friend bool operator==(const UserData&, const UserData&) = default;
};

struct GroupData {
    std::string guid;
    std::string name;
    std::string realName;
    std::int64_t gid = 0;
    std::vector<std::string> members;          // short names
    std::vector<std::string> nestedGroups;     // GUIDs
    std::vector<std::string> memberGUIDs = {}; // members known by GUID only (network users)

    friend bool operator==(const GroupData&, const GroupData&) = default;
};

struct VolumeData {
    std::string name = "System Disk";
    std::int64_t capacityBytes = 500'000'000'000;
    std::int64_t freeBytes = 250'000'000'000;

    friend bool operator==(const VolumeData&, const VolumeData&) = default;
};

struct MachineChange {
    enum class Kind {
        userAdded,
        userChanged,
        userRemoved,
        groupAdded,
        groupChanged,
        groupRemoved,
        sectionChanged
    };
    Kind kind;
    std::int64_t id; // uid or gid (0 for a section)
};

class Machine {
public:
    static constexpr const char* adminGroupName = "admin";

    Machine();
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // Reads a machine file; throws MachineFileError and leaves the file untouched.
    static std::unique_ptr<Machine> load(const std::filesystem::path& file);
    // Builds a machine from JSON text (the same checks as load).
    static std::unique_ptr<Machine> fromJson(const nlohmann::json& document, const std::string& fileName,
                                             const std::filesystem::path& rootFolder);

    // Writes the machine back to the file it came from (or `file`), atomically:
    // a temporary file in the same folder, flushed, then renamed over the old one.
    void save() const;
    // Saves only when the machine differs from what its file was last loaded
    // from or saved with; true when it wrote. Throws as save() does.
    bool saveIfChanged() const;
    void saveTo(const std::filesystem::path& file) const;
    nlohmann::json toJson() const;

    const std::filesystem::path& file() const { return file_; }
    void setFile(std::filesystem::path file) {
        std::lock_guard lock(saveMutex_);
        file_ = std::move(file);
        savedText_.clear(); // a new file holds nothing this machine saved
    }
    const std::filesystem::path& rootFolder() const { return rootFolder_; }
    void setRootFolder(std::filesystem::path folder);

    // Resolves a path of the simulated disk ("/Users/ana") inside the root
    // folder; refuses one that would leave it.
    std::optional<std::filesystem::path> resolve(const std::string& machinePath) const;
    // Makes every user's home folder that does not exist yet.
    void createMissingHomeFolders() const;

    // Users.
    std::vector<UserData> users() const;
    // Runs `read` on every user in order under the machine's lock, without copying them.
    void forEachUser(const std::function<void(const UserData&)>& read) const;
    std::optional<UserData> userByID(std::int64_t uid) const;
    std::optional<UserData> userByName(const std::string& name) const;
    std::optional<UserData> userByGUID(const std::string& guid) const;
    // Runs `read` on the user with this GUID under the machine's lock, without
    // copying it; false (and no call) when there is none. Keep `read` short.
    bool readUserByGUID(const std::string& guid, const std::function<void(const UserData&)>& read) const;
    bool isAdministrator(const std::string& name) const;
    // Adds a user; throws std::invalid_argument on a taken GUID, ID or name.
    void addUser(const UserData& user);
    // Replaces the record with the same GUID; false when there is none.
    bool updateUser(const UserData& user);
    bool removeUser(const std::string& guid);
    std::int64_t nextFreeUserID() const;

    // Groups.
    std::vector<GroupData> groups() const;
    std::optional<GroupData> groupByID(std::int64_t gid) const;
    std::optional<GroupData> groupByName(const std::string& name) const;
    std::optional<GroupData> groupByGUID(const std::string& guid) const;
    void addGroup(const GroupData& group);
    bool updateGroup(const GroupData& group);
    bool removeGroup(const std::string& guid);

    // Passwords: stored as crypt(3) hashes only.
    static std::string hashPassword(const std::string& password);
    static bool passwordMatches(const std::string& password, const std::string& hash);
    bool setPassword(const std::string& userName, const std::string& password);
    bool verifyPassword(const std::string& userName, const std::string& password) const;

    // The machine as a whole.
    std::string loginName() const;
    void setLoginName(const std::string& name);
    bool hidesSystemUsers() const;
    void setHidesSystemUsers(bool hide);
    VolumeData bootVolume() const;
    void setBootVolume(const VolumeData& volume);

    // State of later services kept in the same file: a typed top-level section
    // each, one of the types listed in platform/sections/MachineSections.h; none
    // when the file has none. Either write tells the change listeners once.
    template <typename Section> std::optional<Section> section() const;
    // Runs `read` on the section (none when the file has none) under the
    // machine's lock, without copying it: for one entry of a large section.
    template <typename Section> void readSection(const std::function<void(const Section*)>& read) const;
    template <typename Section> void setSection(Section value);
    // Changes a section (a fresh one when there is none) under the machine's lock.
    template <typename Section> void updateSection(const std::function<void(Section&)>& change);
    // Puts a section back as it was, an absent one included (a taken-back write).
    template <typename Section> void restoreSection(std::optional<Section> value);

    // Grows with every change of a user or group record; readers that keep a
    // copy of a record compare it to know whether their copy is still current.
    std::uint64_t revision() const { return revision_.load(); }

    // Told after every change of a record, on the changing thread, outside the lock.
    using ChangeListener = std::function<void(const MachineChange&)>;
    int addChangeListener(ChangeListener listener);
    void removeChangeListener(int token);

    // What the write service did to this machine, in order.
    Journal& journal() const { return journal_; }

    // For tests: runs after the temporary file is written, before the rename.
    static void setSaveHookForTesting(std::function<void(const std::filesystem::path& temporary)> hook);

private:
    void tell(const MachineChange& change) const;
    void checkUnique(const UserData& user, const std::string* replacingGUID) const;
    void checkUnique(const GroupData& group, const std::string* replacingGUID) const;

    mutable std::recursive_mutex mutex_;
    std::filesystem::path file_;
    std::filesystem::path rootFolder_;
    std::vector<UserData> users_;
    // Where each GUID sits in users_, rebuilt when the revision moved: the load asks once per user.
    mutable std::unordered_map<std::string, std::size_t> userIndexByGUID_;
    mutable std::uint64_t userIndexRevision_ = 0;
    std::vector<GroupData> groups_;
    VolumeData bootVolume_;
    std::string loginName_;
    bool hidesSystemUsers_ = true;
    std::string rootFolderSetting_ = "root";
    std::unique_ptr<MachineSections> sections_;
    std::vector<std::pair<int, ChangeListener>> listeners_;
    std::atomic<std::uint64_t> revision_{1};
    int nextListener_ = 1;
    mutable Journal journal_;
    mutable std::mutex saveMutex_;
    mutable std::string savedText_; // what the file holds, as far as this machine knows
};

} // namespace pane
