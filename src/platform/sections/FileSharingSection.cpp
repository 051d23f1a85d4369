/*
 * Turns guest access by protocol and the ordered share points into typed state and back. A missing
 * section gives no protocols and no share points. An empty share point list is left out of the
 * output and reads back as empty.
 */
#include "platform/sections/FileSharingSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

FileSharingSection FileSharingSection::read(const MachineFileReader& top) {
    FileSharingSection section;
    const auto sharing = top.object(key);
    if (!sharing)
        return section;
    if (const auto guests = sharing->object("guestAccess")) {
        for (const auto& protocol : guests->keys())
            section.guestAccess[protocol] = guests->boolean(protocol);
    }
    if (sharing->find("sharePoints")) {
        const auto& list = sharing->list("sharePoints");
        for (std::size_t index = 0; index < list.size(); ++index) {
            const auto point = sharing->element("sharePoints", index);
            SharePoint item;
            // A point without an id takes its position counted from 1, so index 0 gives 1 and
            // index 2 gives 3. toJson() writes the id out, so a defaulted one then stays with its
            // point.
            item.id = static_cast<std::uint64_t>(point.integer("id", static_cast<std::int64_t>(index + 1)));
            item.path = point.string("path");
            if (const auto properties = point.object("properties")) {
                // Property values are copied as raw JSON, so their types survive a save.
                for (const auto& name : properties->keys())
                    item.properties[name] = *properties->find(name);
            }
            section.sharePoints.push_back(std::move(item));
        }
    }
    return section;
}

nlohmann::json FileSharingSection::toJson() const {
    nlohmann::json out{{"guestAccess", guestAccess}};
    if (!sharePoints.empty()) {
        auto& list = out["sharePoints"] = nlohmann::json::array();
        for (const auto& point : sharePoints)
            list.push_back({{"id", point.id}, {"path", point.path}, {"properties", point.properties}});
    }
    return out;
}

} // namespace pane
