/*
 * Converts a user's optional fields between JSON and UserData. Reading replaces an absent key with
 * a default, and writing leaves out a field that holds that same default, so the two functions
 * must agree on every key and default.
 */
#include "platform/UserRecordFile.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
// An absent key gives 0. The range is checked before the cast, which would otherwise turn
// 4294967296 into 0, the value the writer treats as no identifier.
std::uint32_t valueID(const MachineFileReader& reader, const char* key) {
    const auto id = reader.integer(key, 0);
    if (id < 0 || id > std::numeric_limits<std::uint32_t>::max())
        reader.fail(key, "must be a value identifier from 0 to 4294967295");
    return static_cast<std::uint32_t>(id);
}
} // namespace

void readAdvancedAttributes(const MachineFileReader& reader, UserData& user) {
    user.nameValueID = valueID(reader, "nameValueID");
    if (reader.find("aliases")) {
        // Entries are appended in file order to what the user already holds, so the caller passes
        // a user whose alias list is still empty.
        for (std::size_t i = 0; i < reader.list("aliases").size(); ++i) {
            const auto alias = reader.element("aliases", i);
            user.aliases.push_back({valueID(alias, "id"), alias.string("value")});
        }
    }
    user.authenticationAuthority = reader.string("authenticationAuthority", std::string());
    user.linkedOnlineNames = reader.strings("linkedOnlineNames");
    // This default is true, so the writer stores the flag only when it is false.
    user.canChangePicture = reader.boolean("userCanChangePicture", true);
    user.newUser = reader.boolean("isNewUser", false);
}

void writeAdvancedAttributes(const UserData& user, nlohmann::json& out) {
    if (user.nameValueID != 0)
        out["nameValueID"] = user.nameValueID;
    if (!user.aliases.empty()) {
        auto& aliases = out["aliases"] = nlohmann::json::array();
        for (const auto& alias : user.aliases)
            aliases.push_back({{"id", alias.id}, {"value", alias.value}});
    }
    if (!user.authenticationAuthority.empty())
        out["authenticationAuthority"] = user.authenticationAuthority;
    if (!user.linkedOnlineNames.empty())
        out["linkedOnlineNames"] = user.linkedOnlineNames;
    if (!user.canChangePicture)
        out["userCanChangePicture"] = false;
    if (user.newUser)
        out["isNewUser"] = true;
}

} // namespace pane
