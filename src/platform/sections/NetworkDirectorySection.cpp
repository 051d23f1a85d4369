/*
 * Reads the directory network's state and writes it back, with one pair of helpers serving both
 * users and groups, which share a shape. A missing section gives a disconnected network with no
 * identities and no search policy.
 */
#include "platform/sections/NetworkDirectorySection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

namespace {
// Keeps the file's order and gives an empty list for a missing key. A missing fullName becomes an
// empty text, while a missing name stays unset.
std::vector<NetworkDirectorySection::Identity> readIdentities(const MachineFileReader& section,
                                                              const std::string& key) {
    std::vector<NetworkDirectorySection::Identity> out;
    if (!section.find(key))
        return out;
    for (std::size_t index = 0; index < section.list(key).size(); ++index) {
        const auto entry = section.element(key, index);
        out.push_back(
            {entry.string("guid"), entry.string("fullName", std::string()), entry.optionalString("name")});
    }
    return out;
}

// An unset name is left out, so it reads back as unset and not as an empty text. An empty fullName
// is written as it is, even if the entry was read without one.
nlohmann::json identitiesToJson(const std::vector<NetworkDirectorySection::Identity>& identities) {
    auto list = nlohmann::json::array();
    for (const auto& identity : identities) {
        nlohmann::json entry = {{"guid", identity.guid}, {"fullName", identity.fullName}};
        if (identity.name)
            entry["name"] = *identity.name;
        list.push_back(entry);
    }
    return list;
}
} // namespace

NetworkDirectorySection NetworkDirectorySection::read(const MachineFileReader& top) {
    NetworkDirectorySection section;
    const auto found = top.object(key);
    if (!found)
        return section;
    section.connected = found->boolean("connected", false);
    section.users = readIdentities(*found, "users");
    section.groups = readIdentities(*found, "groups");
    section.searchPolicy = found->strings("searchPolicy");
    section.notificationKeysFail = found->boolean("notificationKeysFail", false);
    return section;
}

nlohmann::json NetworkDirectorySection::toJson() const {
    nlohmann::json document = {{"connected", connected},
                               {"users", identitiesToJson(users)},
                               {"groups", identitiesToJson(groups)},
                               {"searchPolicy", searchPolicy}};
    // A missing key reads as false, so leaving it out loses nothing.
    if (notificationKeysFail)
        document["notificationKeysFail"] = true;
    return document;
}

} // namespace pane
