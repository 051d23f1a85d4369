// Members known by GUID alone: the local node holds no record of a network user,
// so a group lists such a member by the GUID the network directory gave.

#include <algorithm>

#include <fmt/format.h>

#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryChange.h"

namespace pane {

namespace {
// Adds a GUID to a group's member list or takes it out; both public writes run this one helper as
// their step inside perform and differ only in the flag for the wanted state. The group must
// exist, while the member's GUID is stored without being looked up. A group already in the wanted
// state succeeds without a change, so repeated calls add no duplicates.
std::optional<PlatformError> setMemberGUID(Machine& machine, DirectoryChange& change,
                                           const std::string& groupGUID, const std::string& memberGUID,
                                           bool present) {
    auto group = machine.groupByGUID(groupGUID);
    if (!group)
        return PlatformError{directory_status::notFound, fmt::format("No group has the GUID {}.", groupGUID)};
    // A reference into the local copy of the group: edits to it count only once updateGroup hands
    // the copy over below.
    auto& list = group->memberGUIDs;
    const bool there = std::find(list.begin(), list.end(), memberGUID) != list.end();
    if (there == present)
        return std::nullopt;
    if (present)
        list.push_back(memberGUID);
    else
        std::erase(list, memberGUID);
    change.updateGroup(*group);
    return std::nullopt;
}
} // namespace

std::optional<PlatformError> DirectoryAdministration::addMemberGUID(const Authorization& authorization,
                                                                    const std::string& groupGUID,
                                                                    const std::string& memberGUID) {
    // The journal target names the member by its bare GUID, followed by the group's name and ID,
    // or the group's GUID if no such group is found.
    return perform(authorization, "addMemberGUID",
                   fmt::format("{} in {}", memberGUID, describeGroup(groupGUID)),
                   [&](DirectoryChange& change) {
                       return setMemberGUID(*machine_, change, groupGUID, memberGUID, true);
                   });
}

std::optional<PlatformError> DirectoryAdministration::removeMemberGUID(const Authorization& authorization,
                                                                       const std::string& groupGUID,
                                                                       const std::string& memberGUID) {
    return perform(authorization, "removeMemberGUID",
                   fmt::format("{} in {}", memberGUID, describeGroup(groupGUID)),
                   [&](DirectoryChange& change) {
                       return setMemberGUID(*machine_, change, groupGUID, memberGUID, false);
                   });
}

} // namespace pane
