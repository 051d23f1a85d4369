#include "platform/Machine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include <crypt.h>
#include <fmt/format.h>

namespace pane {

namespace fs = std::filesystem;
using nlohmann::json;

MachineFileError::MachineFileError(std::string file, std::string field, const std::string& problem)
    : std::runtime_error(field.empty() ? fmt::format("{}: {}", file, problem)
                                       : fmt::format("{}: {}: {}", file, field, problem)),
      file_(std::move(file)), field_(std::move(field)) {}

namespace {

std::function<void(const fs::path&)>& saveHook() {
    static std::function<void(const fs::path&)> hook;
    return hook;
}

// Reads typed fields of one JSON object, naming the path of a bad one.
class Reader {
public:
    Reader(const json& object, std::string path, const std::string& file)
        : object_(object), path_(std::move(path)), file_(file) {}

    std::string field(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    [[noreturn]] void fail(const std::string& key, const std::string& problem) const {
        throw MachineFileError(file_, field(key), problem);
    }

    const json* find(const std::string& key) const {
        auto it = object_.find(key);
        return it == object_.end() || it->is_null() ? nullptr : &*it;
    }

    std::string string(const std::string& key, std::optional<std::string> fallback = std::nullopt) const {
        const json* value = find(key);
        if (!value) {
            if (fallback)
                return *fallback;
            fail(key, "missing");
        }
        if (!value->is_string())
            fail(key, fmt::format("expected a string, found {}", value->type_name()));
        return value->get<std::string>();
    }
    std::optional<std::string> optionalString(const std::string& key) const {
        if (!find(key))
            return std::nullopt;
        return string(key);
    }
    std::int64_t integer(const std::string& key, std::optional<std::int64_t> fallback = std::nullopt) const {
        const json* value = find(key);
        if (!value) {
            if (fallback)
                return *fallback;
            fail(key, "missing");
        }
        if (!value->is_number_integer())
            fail(key, fmt::format("expected an integer, found {}", value->type_name()));
        return value->get<std::int64_t>();
    }
    bool boolean(const std::string& key, bool fallback) const {
        const json* value = find(key);
        if (!value)
            return fallback;
        if (!value->is_boolean())
            fail(key, fmt::format("expected true or false, found {}", value->type_name()));
        return value->get<bool>();
    }
    std::vector<std::string> strings(const std::string& key) const {
        const json* value = find(key);
        if (!value)
            return {};
        if (!value->is_array())
            fail(key, fmt::format("expected a list, found {}", value->type_name()));
        std::vector<std::string> out;
        for (std::size_t i = 0; i < value->size(); ++i) {
            if (!(*value)[i].is_string())
                fail(fmt::format("{}[{}]", key, i), "expected a string");
            out.push_back((*value)[i].get<std::string>());
        }
        return out;
    }
    const json& list(const std::string& key) const {
        const json* value = find(key);
        if (!value)
            fail(key, "missing");
        if (!value->is_array())
            fail(key, fmt::format("expected a list, found {}", value->type_name()));
        return *value;
    }

private:
    const json& object_;
    std::string path_;
    const std::string& file_;
};

void requireObject(const json& value, const std::string& path, const std::string& file) {
    if (!value.is_object())
        throw MachineFileError(file, path, fmt::format("expected an object, found {}", value.type_name()));
}

void checkGUID(const Reader& reader, const std::string& guid) {
    if (guid.empty())
        reader.fail("guid", "must not be empty");
}

constexpr std::string_view base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(const std::vector<std::uint8_t>& bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t chunk = (std::uint32_t(bytes[i]) << 16) |
                                    (i + 1 < bytes.size() ? std::uint32_t(bytes[i + 1]) << 8 : 0) |
                                    (i + 2 < bytes.size() ? std::uint32_t(bytes[i + 2]) : 0);
        out += base64Alphabet[(chunk >> 18) & 63];
        out += base64Alphabet[(chunk >> 12) & 63];
        out += i + 1 < bytes.size() ? base64Alphabet[(chunk >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? base64Alphabet[chunk & 63] : '=';
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> base64Decode(const std::string& text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        std::uint32_t chunk = 0;
        int padding = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            const char c = text[i + j];
            std::uint32_t value = 0;
            if (c == '=' && i + 4 == text.size() && j >= 2) {
                ++padding;
            } else {
                if (padding > 0)
                    return std::nullopt;
                const auto at = base64Alphabet.find(c);
                if (at == std::string_view::npos)
                    return std::nullopt;
                value = static_cast<std::uint32_t>(at);
            }
            chunk = (chunk << 6) | value;
        }
        out.push_back(static_cast<std::uint8_t>(chunk >> 16));
        if (padding < 2)
            out.push_back(static_cast<std::uint8_t>(chunk >> 8));
        if (padding < 1)
            out.push_back(static_cast<std::uint8_t>(chunk));
    }
    return out;
}

json userToJson(const UserData& user) {
    json out = {{"guid", user.guid}, {"fullName", user.fullName}, {"uid", user.uid},
                {"gid", user.gid},   {"home", user.home},         {"shell", user.shell}};
    out["name"] = user.name ? json(*user.name) : json(nullptr);
    if (user.guest)
        out["guest"] = true;
    if (user.hidden)
        out["hidden"] = true;
    if (user.sharingOnly)
        out["sharingOnly"] = true;
    if (user.onlineAccountLogin)
        out["onlineAccountLogin"] = true;
    if (user.disabled)
        out["disabled"] = true;
    if (!user.picture.empty())
        out["picture"] = user.picture;
    if (!user.pictureData.empty())
        out["pictureData"] = base64Encode(user.pictureData);
    if (!user.local)
        out["local"] = false;
    if (user.mobileHome)
        out["mobileHome"] = true;
    if (!user.passwordHash.empty())
        out["passwordHash"] = user.passwordHash;
    return out;
}

json groupToJson(const GroupData& group) {
    return {{"guid", group.guid}, {"name", group.name},       {"realName", group.realName},
            {"gid", group.gid},   {"members", group.members}, {"nestedGroups", group.nestedGroups}};
}

// Compares without an early exit, so timing tells nothing about the hash.
bool constantTimeEqual(const char* a, const char* b, std::size_t size) {
    unsigned char difference = 0;
    for (std::size_t i = 0; i < size; ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

template <typename Records, typename Key>
auto findBy(const Records& records, Key key) -> std::optional<typename Records::value_type> {
    auto it = std::find_if(records.begin(), records.end(), key);
    if (it == records.end())
        return std::nullopt;
    return *it;
}

} // namespace

std::unique_ptr<Machine> Machine::load(const fs::path& file) {
    const std::string name = file.string();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw MachineFileError(name, "", fmt::format("cannot be read: {}", std::strerror(errno)));
    std::stringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        throw MachineFileError(name, "", "cannot be read");
    json document;
    try {
        document = json::parse(buffer.str());
    } catch (const json::parse_error& error) {
        throw MachineFileError(name, "", fmt::format("not valid JSON (byte {})", error.byte));
    }
    requireObject(document, "", name);
    Reader top(document, "", name);
    fs::path root = top.string("rootFolder", std::string("root"));
    if (root.is_relative())
        root = file.parent_path() / root;
    auto machine = fromJson(document, name, root);
    machine->file_ = file;
    return machine;
}

std::unique_ptr<Machine> Machine::fromJson(const json& document, const std::string& fileName,
                                           const fs::path& rootFolder) {
    requireObject(document, "", fileName);
    Reader top(document, "", fileName);
    auto machine = std::make_unique<Machine>();
    machine->rootFolder_ = rootFolder;
    machine->rootFolderSetting_ = top.string("rootFolder", std::string("root"));
    machine->loginName_ = top.string("loginName", std::string());
    machine->hidesSystemUsers_ = top.boolean("hidesSystemUsers", true);

    if (const json* volume = top.find("bootVolume")) {
        requireObject(*volume, "bootVolume", fileName);
        Reader reader(*volume, "bootVolume", fileName);
        machine->bootVolume_.name = reader.string("name");
        machine->bootVolume_.capacityBytes = reader.integer("capacityBytes");
        machine->bootVolume_.freeBytes = reader.integer("freeBytes");
        if (machine->bootVolume_.freeBytes < 0 ||
            machine->bootVolume_.freeBytes > machine->bootVolume_.capacityBytes)
            reader.fail("freeBytes", "must lie between 0 and capacityBytes");
    }

    const json& users = top.list("users");
    std::set<std::string> guids, names;
    std::set<std::int64_t> uids;
    for (std::size_t i = 0; i < users.size(); ++i) {
        const std::string path = fmt::format("users[{}]", i);
        requireObject(users[i], path, fileName);
        Reader reader(users[i], path, fileName);
        UserData user;
        user.guid = reader.string("guid");
        checkGUID(reader, user.guid);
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
        if (auto encoded = reader.optionalString("pictureData")) {
            auto decoded = base64Decode(*encoded);
            if (!decoded)
                reader.fail("pictureData", "expected base64 text");
            user.pictureData = std::move(*decoded);
        }
        user.local = reader.boolean("local", true);
        user.mobileHome = reader.boolean("mobileHome", false);
        user.passwordHash = reader.string("passwordHash", std::string());
        if (!user.passwordHash.empty() && user.passwordHash[0] != '$')
            reader.fail("passwordHash", "must be a crypt(3) hash, never a clear password");
        if (!guids.insert(user.guid).second)
            reader.fail("guid", fmt::format("duplicate GUID {}", user.guid));
        if (!uids.insert(user.uid).second)
            reader.fail("uid", fmt::format("duplicate user ID {}", user.uid));
        if (user.name && !names.insert(*user.name).second)
            reader.fail("name", fmt::format("duplicate short name \"{}\"", *user.name));
        machine->users_.push_back(std::move(user));
    }

    const json& groups = top.list("groups");
    std::set<std::string> groupNames;
    std::set<std::int64_t> gids;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        const std::string path = fmt::format("groups[{}]", i);
        requireObject(groups[i], path, fileName);
        Reader reader(groups[i], path, fileName);
        GroupData group;
        group.guid = reader.string("guid");
        checkGUID(reader, group.guid);
        group.name = reader.string("name");
        group.realName = reader.string("realName", std::string());
        group.gid = reader.integer("gid");
        group.members = reader.strings("members");
        group.nestedGroups = reader.strings("nestedGroups");
        if (!guids.insert(group.guid).second)
            reader.fail("guid", fmt::format("duplicate GUID {}", group.guid));
        if (!gids.insert(group.gid).second)
            reader.fail("gid", fmt::format("duplicate group ID {}", group.gid));
        if (!groupNames.insert(group.name).second)
            reader.fail("name", fmt::format("duplicate group name \"{}\"", group.name));
        machine->groups_.push_back(std::move(group));
    }

    static const std::set<std::string> known{"version",    "rootFolder", "loginName", "hidesSystemUsers",
                                             "bootVolume", "users",      "groups"};
    for (const auto& [key, value] : document.items()) {
        if (!known.contains(key))
            machine->sections_[key] = value;
    }
    return machine;
}

json Machine::toJson() const {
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
    for (const auto& [key, value] : sections_.items())
        out[key] = value;
    return out;
}

void Machine::save() const {
    saveTo(file_);
}

void Machine::saveTo(const fs::path& file) const {
    const std::string text = toJson().dump(2) + "\n";
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    // Built piece by piece: GCC 12 at -O3 warns falsely on "." + string.
    std::string hidden = ".";
    hidden += file.filename().string();
    hidden += ".XXXXXX";
    std::string pattern = (folder / hidden).string();
    const int descriptor = ::mkstemp(pattern.data());
    if (descriptor < 0)
        throw std::runtime_error(fmt::format("{}: cannot save: {}", file.string(), std::strerror(errno)));
    const fs::path temporary = pattern;
    auto discard = [&](const std::string& problem) {
        ::close(descriptor);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(fmt::format("{}: cannot save: {}", file.string(), problem));
    };
    std::size_t written = 0;
    while (written < text.size()) {
        const auto n = ::write(descriptor, text.data() + written, text.size() - written);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            discard(std::strerror(errno));
        }
        written += static_cast<std::size_t>(n);
    }
    if (::fsync(descriptor) != 0)
        discard(std::strerror(errno));
    try {
        if (saveHook())
            saveHook()(temporary);
    } catch (const std::exception& error) {
        discard(error.what());
    }
    if (::close(descriptor) != 0) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(fmt::format("{}: cannot save: {}", file.string(), std::strerror(errno)));
    }
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(fmt::format("{}: cannot save: {}", file.string(), error.message()));
    }
}

void Machine::setSaveHookForTesting(std::function<void(const fs::path&)> hook) {
    saveHook() = std::move(hook);
}

void Machine::setRootFolder(fs::path folder) {
    std::lock_guard lock(mutex_);
    rootFolder_ = std::move(folder);
}

std::optional<fs::path> Machine::resolve(const std::string& machinePath) const {
    std::lock_guard lock(mutex_);
    if (machinePath.empty() || machinePath[0] != '/')
        return std::nullopt;
    const fs::path root = fs::weakly_canonical(rootFolder_);
    const fs::path joined = fs::weakly_canonical(root / fs::path(machinePath).relative_path());
    const auto rel = joined.lexically_relative(root);
    if (rel.empty() || rel == "." || *rel.begin() == "..")
        return std::nullopt;
    return joined;
}

void Machine::createMissingHomeFolders() const {
    for (const auto& user : users()) {
        if (user.home.empty())
            continue;
        if (auto folder = resolve(user.home)) {
            std::error_code ignored;
            fs::create_directories(*folder, ignored);
        }
    }
}

std::vector<UserData> Machine::users() const {
    std::lock_guard lock(mutex_);
    return users_;
}

std::optional<UserData> Machine::userByID(std::int64_t uid) const {
    std::lock_guard lock(mutex_);
    return findBy(users_, [uid](const UserData& u) { return u.uid == uid; });
}

std::optional<UserData> Machine::userByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return findBy(users_, [&](const UserData& u) { return u.name && *u.name == name; });
}

std::optional<UserData> Machine::userByGUID(const std::string& guid) const {
    std::lock_guard lock(mutex_);
    return findBy(users_, [&](const UserData& u) { return u.guid == guid; });
}

bool Machine::isAdministrator(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto admin = findBy(groups_, [](const GroupData& g) { return g.name == adminGroupName; });
    return admin && std::find(admin->members.begin(), admin->members.end(), name) != admin->members.end();
}

void Machine::checkUnique(const UserData& user, const std::string* replacingGUID) const {
    for (const auto& other : users_) {
        if (replacingGUID && other.guid == *replacingGUID)
            continue;
        if (other.guid == user.guid)
            throw std::invalid_argument(fmt::format("GUID {} is taken", user.guid));
        if (other.uid == user.uid)
            throw std::invalid_argument(fmt::format("user ID {} is taken", user.uid));
        if (user.name && other.name && *other.name == *user.name)
            throw std::invalid_argument(fmt::format("the name \"{}\" is taken", *user.name));
    }
    if (!replacingGUID &&
        std::any_of(groups_.begin(), groups_.end(), [&](const GroupData& g) { return g.guid == user.guid; }))
        throw std::invalid_argument(fmt::format("GUID {} is taken", user.guid));
}

void Machine::checkUnique(const GroupData& group, const std::string* replacingGUID) const {
    for (const auto& other : groups_) {
        if (replacingGUID && other.guid == *replacingGUID)
            continue;
        if (other.guid == group.guid)
            throw std::invalid_argument(fmt::format("GUID {} is taken", group.guid));
        if (other.gid == group.gid)
            throw std::invalid_argument(fmt::format("group ID {} is taken", group.gid));
        if (other.name == group.name)
            throw std::invalid_argument(fmt::format("the group name \"{}\" is taken", group.name));
    }
    if (!replacingGUID &&
        std::any_of(users_.begin(), users_.end(), [&](const UserData& u) { return u.guid == group.guid; }))
        throw std::invalid_argument(fmt::format("GUID {} is taken", group.guid));
}

void Machine::addUser(const UserData& user) {
    {
        std::lock_guard lock(mutex_);
        checkUnique(user, nullptr);
        users_.push_back(user);
        ++revision_;
    }
    tell({MachineChange::Kind::userAdded, user.uid});
}

bool Machine::updateUser(const UserData& user) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(users_.begin(), users_.end(),
                               [&](const UserData& u) { return u.guid == user.guid; });
        if (it == users_.end())
            return false;
        checkUnique(user, &user.guid);
        *it = user;
        ++revision_;
    }
    tell({MachineChange::Kind::userChanged, user.uid});
    return true;
}

bool Machine::removeUser(const std::string& guid) {
    std::int64_t uid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(users_.begin(), users_.end(), [&](const UserData& u) { return u.guid == guid; });
        if (it == users_.end())
            return false;
        uid = it->uid;
        users_.erase(it);
        ++revision_;
    }
    tell({MachineChange::Kind::userRemoved, uid});
    return true;
}

std::int64_t Machine::nextFreeUserID() const {
    std::lock_guard lock(mutex_);
    std::int64_t candidate = 501;
    std::set<std::int64_t> taken;
    for (const auto& user : users_)
        taken.insert(user.uid);
    while (taken.contains(candidate))
        ++candidate;
    return candidate;
}

std::vector<GroupData> Machine::groups() const {
    std::lock_guard lock(mutex_);
    return groups_;
}

std::optional<GroupData> Machine::groupByID(std::int64_t gid) const {
    std::lock_guard lock(mutex_);
    return findBy(groups_, [gid](const GroupData& g) { return g.gid == gid; });
}

std::optional<GroupData> Machine::groupByName(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return findBy(groups_, [&](const GroupData& g) { return g.name == name; });
}

std::optional<GroupData> Machine::groupByGUID(const std::string& guid) const {
    std::lock_guard lock(mutex_);
    return findBy(groups_, [&](const GroupData& g) { return g.guid == guid; });
}

void Machine::addGroup(const GroupData& group) {
    {
        std::lock_guard lock(mutex_);
        checkUnique(group, nullptr);
        groups_.push_back(group);
        ++revision_;
    }
    tell({MachineChange::Kind::groupAdded, group.gid});
}

bool Machine::updateGroup(const GroupData& group) {
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(groups_.begin(), groups_.end(),
                               [&](const GroupData& g) { return g.guid == group.guid; });
        if (it == groups_.end())
            return false;
        checkUnique(group, &group.guid);
        *it = group;
        ++revision_;
    }
    tell({MachineChange::Kind::groupChanged, group.gid});
    return true;
}

bool Machine::removeGroup(const std::string& guid) {
    std::int64_t gid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it =
            std::find_if(groups_.begin(), groups_.end(), [&](const GroupData& g) { return g.guid == guid; });
        if (it == groups_.end())
            return false;
        gid = it->gid;
        groups_.erase(it);
        ++revision_;
    }
    tell({MachineChange::Kind::groupRemoved, gid});
    return true;
}

std::string Machine::hashPassword(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, salt, sizeof salt))
        throw std::runtime_error("cannot make a password salt");
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), salt, &data);
    if (!hash || hash[0] == '*')
        throw std::runtime_error("cannot hash a password");
    std::string result(hash);
    explicit_bzero(&data, sizeof data);
    return result;
}

bool Machine::passwordMatches(const std::string& password, const std::string& hash) {
    if (hash.empty() || hash[0] != '$')
        return false;
    crypt_data data{};
    const char* computed = crypt_r(password.c_str(), hash.c_str(), &data);
    const bool same = computed && computed[0] != '*' && std::strlen(computed) == hash.size() &&
                      constantTimeEqual(computed, hash.c_str(), hash.size());
    explicit_bzero(&data, sizeof data);
    return same;
}

bool Machine::setPassword(const std::string& userName, const std::string& password) {
    const std::string hash = hashPassword(password);
    std::int64_t uid = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(users_.begin(), users_.end(),
                               [&](const UserData& u) { return u.name && *u.name == userName; });
        if (it == users_.end())
            return false;
        it->passwordHash = hash;
        uid = it->uid;
        ++revision_;
    }
    tell({MachineChange::Kind::userChanged, uid});
    return true;
}

bool Machine::verifyPassword(const std::string& userName, const std::string& password) const {
    auto user = userByName(userName);
    return user && !user->disabled && passwordMatches(password, user->passwordHash);
}

std::string Machine::loginName() const {
    std::lock_guard lock(mutex_);
    return loginName_;
}

void Machine::setLoginName(const std::string& name) {
    std::lock_guard lock(mutex_);
    loginName_ = name;
}

bool Machine::hidesSystemUsers() const {
    std::lock_guard lock(mutex_);
    return hidesSystemUsers_;
}

void Machine::setHidesSystemUsers(bool hide) {
    std::lock_guard lock(mutex_);
    hidesSystemUsers_ = hide;
}

VolumeData Machine::bootVolume() const {
    std::lock_guard lock(mutex_);
    return bootVolume_;
}

void Machine::setBootVolume(const VolumeData& volume) {
    std::lock_guard lock(mutex_);
    bootVolume_ = volume;
}

json Machine::section(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = sections_.find(key);
    return it == sections_.end() ? json() : *it;
}

void Machine::setSection(const std::string& key, json value) {
    {
        std::lock_guard lock(mutex_);
        sections_[key] = std::move(value);
    }
    tell({MachineChange::Kind::sectionChanged, 0});
}

int Machine::addChangeListener(ChangeListener listener) {
    std::lock_guard lock(mutex_);
    const int token = nextListener_++;
    listeners_.emplace_back(token, std::move(listener));
    return token;
}

void Machine::removeChangeListener(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void Machine::tell(const MachineChange& change) const {
    std::vector<ChangeListener> listeners;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [token, listener] : listeners_)
            listeners.push_back(listener);
    }
    for (const auto& listener : listeners)
        listener(change);
}

} // namespace pane
