#pragma once
// The menu-bar extra manager: finds, removes and adds the extras the menu bar
// has loaded (the machine's "menuExtras" section), and makes file URLs from
// paths. Safe from any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace pane::menu_extras {

// A loaded extra, by its identifier.
struct ExtraRef {
    std::string identifier;
};

inline constexpr int noMachine = -1;

// An error code (0: success); `found` is set to none first, then to the loaded extra.
int findLoadedExtra(const std::string& identifier, std::optional<ExtraRef>& found);
// Removes the extra (none removes nothing).
void removeExtra(const std::optional<ExtraRef>& extra, std::uint32_t flags);
// "file://" and the path, or none when no URL can be made from it.
std::optional<std::string> fileURLFromPath(const std::string& path, bool isDirectory);
// Loads the extra of the bundle at `url` at `position`; `added` receives it.
void addExtra(const std::string& url, std::int32_t position, std::uint32_t flags,
              std::optional<ExtraRef>& added);

// The identifier a bundle path's extra has ("…/Name.menu" holds the extra of that name).
std::string identifierOfBundle(const std::string& url);

} // namespace pane::menu_extras
