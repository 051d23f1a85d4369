// The group records' administration: lookups by name, free IDs, creating and
// deleting, nesting and members by GUID.

#include <algorithm>

#include "platform/AccountAdministration.h"
#include "platform/AccountRecords.h"
#include "platform/DirectoryAdministration.h"
#include "platform/DirectoryNode.h"
#include "platform/RecordAdministration.h"

namespace pane {

namespace {
// Runs one write against the directory with the held authorization. Without a machine nothing
// happens, and the step's result is dropped, so the void methods built on this give their caller
// no sign of a refusal.
template <typename Write> void writeHeld(const std::shared_ptr<Machine>& machine, Write&& step) {
    if (!machine)
        return;
    DirectoryAdministration administration(machine);
    (void)step(administration, *record_administration::heldAuthorization());
}
} // namespace

std::shared_ptr<const DirectoryNode> DirectoryNode::openSearchNode() {
    if (!AccountAdministration::machine())
        return nullptr;
    // Made once, on the first call that finds a machine; later calls share the same node. The
    // machine check above still runs each time.
    static const auto node = std::make_shared<const DirectoryNode>();
    return node;
}

// The node only has to be present: the search itself is left to the overload that takes just a
// name, which is not told about the node.
std::shared_ptr<const GroupRecord>
GroupRecord::findGroupByName(const std::optional<std::string>& name,
                             const std::shared_ptr<const DirectoryNode>& node) {
    if (!name || !node)
        return nullptr;
    return findGroupByName(*name);
}

// Tries the half-open range from location up to location + length. With 501 and 502 taken, (501,
// 3) gives 503; with 503 taken too it gives 504, which lies outside the range and means that none
// was free. Without a machine the first ID counts as free.
std::int64_t GroupRecord::nextFreeGroupIDInRange(std::int64_t location, std::int64_t length) {
    const auto machine = AccountAdministration::machine();
    for (std::int64_t gid = location; gid < location + length; ++gid)
        if (!machine || !machine->groupByID(gid))
            return gid;
    return location + length;
}

// The node argument is ignored. A refused creation gives null, without the reason.
std::shared_ptr<const GroupRecord>
GroupRecord::createGroupWithName(const std::string& name, const std::string& realName, std::int64_t gid,
                                 const std::shared_ptr<const DirectoryNode>&) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return nullptr;
    const auto made = DirectoryAdministration(machine).createGroup(
        *record_administration::heldAuthorization(), NewGroup{name, realName, gid});
    return made ? make(machine, made.value()) : nullptr;
}

// The group is named by its GUID on the record's own machine, not on the one AccountAdministration
// currently returns.
void GroupRecord::deleteGroup() const {
    writeHeld(machine(), [&](DirectoryAdministration& admin, const Authorization& authorization) {
        return admin.deleteGroup(authorization, guid());
    });
}

// Looks only at this group's own list; the lists of the nested groups are not followed.
bool GroupRecord::hasNestedGroup(const std::shared_ptr<const GroupRecord>& inner) const {
    if (!inner)
        return false;
    // The local variable hides the method of the same name, hence the explicit this.
    const auto machine = this->machine();
    const auto data = machine ? machine->groupByGUID(guid()) : std::nullopt;
    if (!data)
        return false;
    const auto& nested = data->nestedGroups;
    return std::find(nested.begin(), nested.end(), inner->guid()) != nested.end();
}

// The outer group's GUID goes first and the inner one second; swapping them would nest the groups
// the other way round.
void GroupRecord::addNestedGroup(const GroupRecord& inner) const {
    writeHeld(machine(), [&](DirectoryAdministration& admin, const Authorization& authorization) {
        return admin.addGroupToGroup(authorization, guid(), inner.guid());
    });
}

void GroupRecord::removeNestedGroup(const GroupRecord& inner) const {
    writeHeld(machine(), [&](DirectoryAdministration& admin, const Authorization& authorization) {
        return admin.removeGroupFromGroup(authorization, guid(), inner.guid());
    });
}

// No members and no such group both give nullopt, so a caller that gets a list can count on at
// least one entry.
std::optional<std::vector<std::string>> GroupRecord::arrayOfMemberGUIDs() const {
    const auto machine = this->machine();
    const auto data = machine ? machine->groupByGUID(guid()) : std::nullopt;
    if (!data || data->memberGUIDs.empty())
        return std::nullopt;
    return data->memberGUIDs;
}

// The second argument is ignored; the member is known by its GUID alone.
void GroupRecord::addMemberUUID(const std::string& member, const std::optional<std::string>&) const {
    writeHeld(machine(), [&](DirectoryAdministration& admin, const Authorization& authorization) {
        return admin.addMemberGUID(authorization, guid(), member);
    });
}

void GroupRecord::removeMemberUUID(const std::string& member, const std::optional<std::string>&) const {
    writeHeld(machine(), [&](DirectoryAdministration& admin, const Authorization& authorization) {
        return admin.removeMemberGUID(authorization, guid(), member);
    });
}

} // namespace pane
