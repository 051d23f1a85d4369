/*
 * Reads and edits the share points kept in the current machine's file-sharing section. The machine
 * is fetched anew on every operation, so the list object holds no share points of its own. Reads
 * walk a copy of the section, while changes run in a callback passed to updateSection and alter
 * the section it hands over. Items are matched by ID alone; the location in an Item plays no part
 * in finding it.
 */
#include "platform/SharedFileList.h"

#include <algorithm>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/FileSharingSection.h"

namespace pane {

namespace {
using SharePoint = FileSharingSection::SharePoint;

// Runs `change` on the item with the ID; the status of the change.
template <typename F> std::int32_t changeItem(std::uint64_t id, F&& change) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return SharedFileList::noMachineStatus;
    // Becomes 0 only after the change has run, so an unknown ID answers -43, and a missing machine
    // has already answered -50.
    std::int32_t status = SharedFileList::itemNotFoundStatus;
    machine->updateSection<FileSharingSection>([&](FileSharingSection& section) {
        const auto found = std::find_if(section.sharePoints.begin(), section.sharePoints.end(),
                                        [id](const SharePoint& point) { return point.id == id; });
        if (found == section.sharePoints.end())
            return;
        // The iterator points into the section of this callback, so the change must use it here
        // and not keep it.
        change(section, found);
        status = 0;
    });
    return status;
}
} // namespace

std::shared_ptr<SharedFileList> SharedFileList::createSharePointList() {
    if (!AccountAdministration::machine())
        return nullptr;
    return std::make_shared<SharedFileList>();
}

std::vector<SharedFileList::Item> SharedFileList::snapshot(std::uint32_t* seed) const {
    std::vector<Item> items;
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<FileSharingSection>() : std::nullopt;
    // Set before the early return, so the caller's variable is defined even without a section.
    if (seed)
        *seed = 0;
    if (!section)
        return items;
    // Every share point is reported as a folder.
    for (const auto& point : section->sharePoints)
        items.push_back({point.id, {point.path, true}});
    return items;
}

std::optional<SharedFileList::Item> SharedFileList::insertItemAfterLast(const Location& location,
                                                                        const Properties& properties) {
    auto machine = AccountAdministration::machine();
    if (!machine)
        return std::nullopt;
    Item item;
    machine->updateSection<FileSharingSection>([&](FileSharingSection& section) {
        // The new ID is one above the highest present: IDs 2 and 5 give 6, and an empty list gives
        // 1.
        std::uint64_t next = 1;
        for (const auto& point : section.sharePoints)
            next = std::max(next, point.id + 1);
        SharePoint point{next, location.path, {}};
        // Properties are stored by name, so of two entries with the same name the later one wins.
        for (const auto& [name, value] : properties)
            point.properties[name] = value;
        section.sharePoints.push_back(std::move(point));
        // Carries the new ID out of the callback, with the location just as the caller gave it.
        item = {next, location};
    });
    return item;
}

std::int32_t SharedFileList::removeItem(const Item& item) {
    return changeItem(item.id,
                      [](FileSharingSection& section, auto found) { section.sharePoints.erase(found); });
}

std::optional<nlohmann::json> SharedFileList::copyItemProperty(const Item& item,
                                                               const std::string& name) const {
    const auto machine = AccountAdministration::machine();
    const auto section = machine ? machine->section<FileSharingSection>() : std::nullopt;
    if (!section)
        return std::nullopt;
    for (const auto& point : section->sharePoints) {
        if (point.id != item.id)
            continue;
        const auto value = point.properties.find(name);
        // A stored JSON null counts as a missing property, so setting a property to null makes it
        // read as none.
        if (value == point.properties.end() || value->second.is_null())
            return std::nullopt;
        return value->second;
    }
    return std::nullopt;
}

std::int32_t SharedFileList::setItemProperty(const Item& item, const std::string& name,
                                             const nlohmann::json& value) {
    return changeItem(item.id, [&](FileSharingSection&, auto found) { found->properties[name] = value; });
}

void SharedFileList::setAuthorization(std::shared_ptr<const Authorization> authorization) {
    authorization_ = std::move(authorization);
}

} // namespace pane
