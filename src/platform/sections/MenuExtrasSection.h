#pragma once
// The machine file's "menuExtras" section: the menu-bar extras the menu bar has
// loaded, with their positions, and the failures a test can give its manager.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane {

class MachineFileReader;

struct MenuExtrasSection {
    static constexpr const char* key = "menuExtras";

    struct Extra {
        std::string identifier;
        std::string url; // the bundle's file URL
        std::int32_t position = 0;
        friend bool operator==(const Extra&, const Extra&) = default;
    };
    std::vector<Extra> loaded;
    // Non-zero: the lookup of a loaded extra answers this error code.
    std::int32_t lookupError = 0;
    // A bundle path that no file URL can be made from.
    std::optional<std::string> failingPath;

    static MenuExtrasSection read(const MachineFileReader& top);
    nlohmann::json toJson() const;

    friend bool operator==(const MenuExtrasSection&, const MenuExtrasSection&) = default;
};

} // namespace pane
