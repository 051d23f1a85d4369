/*
 * Keeps the list of loaded menu extras in a section of the current machine. Each call that needs
 * the machine asks for it afresh, and without one it reports an error, gives none or does nothing.
 * An extra is added by its bundle's URL, from which its identifier is derived; finding and
 * removing then go by that identifier. Lookups work on a copy of the section, changes go through
 * updateSection.
 */
#include "platform/MenuExtras.h"

#include <algorithm>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/sections/MenuExtrasSection.h"

namespace pane::menu_extras {

namespace {
// The bundles of the system's extras and the identifiers they load as.
struct KnownBundle {
    const char* fileName;
    const char* identifier;
};
constexpr KnownBundle knownBundles[] = {{"User.menu", "com.velmora.menuextra.velmorauser"}};
} // namespace

int findLoadedExtra(const std::string& identifier, std::optional<ExtraRef>& found) {
    found.reset();
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return noMachine;
    const auto section = machine->section<MenuExtrasSection>().value_or(MenuExtrasSection{});
    // The section can hold an error code to be returned instead of searching. An extra that is
    // just not loaded is no error: the result is 0 with found left empty.
    if (section.lookupError != 0)
        return section.lookupError;
    const auto loaded = std::find_if(section.loaded.begin(), section.loaded.end(),
                                     [&](const auto& extra) { return extra.identifier == identifier; });
    if (loaded != section.loaded.end())
        found = ExtraRef{identifier};
    return 0;
}

void removeExtra(const std::optional<ExtraRef>& extra, std::uint32_t) {
    const auto machine = AccountAdministration::machine();
    if (!machine || !extra)
        return;
    machine->updateSection<MenuExtrasSection>([&](MenuExtrasSection& section) {
        // Removes all entries with this identifier, since addExtra appends without looking for an
        // earlier one.
        std::erase_if(section.loaded,
                      [&](const auto& loaded) { return loaded.identifier == extra->identifier; });
    });
}

std::optional<std::string> fileURLFromPath(const std::string& path, bool isDirectory) {
    const auto machine = AccountAdministration::machine();
    if (!machine || path.empty() || path.front() != '/')
        return std::nullopt;
    const auto section = machine->section<MenuExtrasSection>().value_or(MenuExtrasSection{});
    if (section.failingPath == path)
        return std::nullopt;
    return "file://" + path + (isDirectory ? "/" : "");
}

std::string identifierOfBundle(const std::string& url) {
    for (const auto& bundle : knownBundles) {
        const std::string name = bundle.fileName;
        if (url.size() >= name.size() && url.compare(url.size() - name.size(), name.size(), name) == 0)
            return bundle.identifier;
    }
    return url;
}

void addExtra(const std::string& url, std::int32_t position, std::uint32_t, std::optional<ExtraRef>& added) {
    added.reset();
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return;
    const auto identifier = identifierOfBundle(url);
    machine->updateSection<MenuExtrasSection>([&](MenuExtrasSection& section) {
        section.loaded.push_back({identifier, url, position});
    });
    added = ExtraRef{identifier};
}

} // namespace pane::menu_extras
