/*
 * Loads the menu bar's extras in file order with the simulated failures, and writes them back. The
 * list is written even when empty; lookupError is left out at 0 and failingPath when unset.
 */
#include "platform/sections/MenuExtrasSection.h"

#include <nlohmann/json.hpp>

#include "platform/MachineFileReader.h"

namespace pane {

MenuExtrasSection MenuExtrasSection::read(const MachineFileReader& top) {
    MenuExtrasSection section;
    const auto extras = top.object(key);
    if (!extras)
        return section;
    if (extras->find("loaded")) {
        const auto count = extras->list("loaded").size();
        for (std::size_t index = 0; index < count; ++index) {
            const auto entry = extras->element("loaded", index);
            // Only the identifier has no fallback. The braces follow Extra's member order, and
            // swapping its two strings would still compile.
            section.loaded.push_back({entry.string("identifier"), entry.string("url", std::string()),
                                      static_cast<std::int32_t>(entry.integer("position", 0))});
        }
    }
    section.lookupError = static_cast<std::int32_t>(extras->integer("lookupError", 0));
    section.failingPath = extras->optionalString("failingPath");
    return section;
}

nlohmann::json MenuExtrasSection::toJson() const {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& extra : loaded)
        list.push_back({{"identifier", extra.identifier}, {"url", extra.url}, {"position", extra.position}});
    nlohmann::json document = {{"loaded", list}};
    if (lookupError != 0)
        document["lookupError"] = lookupError;
    // This tests presence, not content: an empty path that is set is still written.
    if (failingPath)
        document["failingPath"] = *failingPath;
    return document;
}

} // namespace pane
