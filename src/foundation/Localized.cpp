/*
 * Looks up the pane's texts through gettext and falls back to an English catalogue held in memory,
 * then to the key itself. Choosing a folder only records it; the domain is bound on the next
 * lookup. One mutex guards the folder, the bound flag and the base catalogue, while the lookups
 * themselves run outside it.
 */
#include "foundation/Localized.h"

#include <array>
#include <libintl.h>
#include <memory>
#include <mutex>

#include "foundation/MessageCatalogue.h"
#include "foundation/SharedInstance.h"

namespace pane {

namespace {
std::mutex catalogueMutex;
std::string localeFolder = "/usr/share/locale";
bool domainBound = false;
// The English catalogue, once the program has read it; tests read the keys.
std::shared_ptr<const MessageCatalogue> baseCatalogue;

const SharedStateReset baseCatalogueReset{[] {
    std::lock_guard lock(catalogueMutex);
    baseCatalogue.reset();
}};

// Call with catalogueMutex held. Both functions that change the folder clear domainBound, without
// which the old binding would stay in use.
void bindDomainLocked() {
    if (domainBound)
        return;
    bindtextdomain(textDomain, localeFolder.c_str());
    bind_textdomain_codeset(textDomain, "UTF-8");
    domainBound = true;
}

constexpr const char* englishCatalogue = "en/LC_MESSAGES/accounts-pane.mo";
} // namespace

void setLocaleFolder(const std::string& folder) {
    std::lock_guard lock(catalogueMutex);
    localeFolder = folder;
    domainBound = false;
}

bool useMessageCatalogues(const std::filesystem::path& folder, std::string& error) {
    // Loaded before any state changes, so a failed read leaves the folder and the base catalogue
    // as they were.
    auto catalogue = MessageCatalogue::load(folder / englishCatalogue, error);
    if (!catalogue)
        return false;
    std::lock_guard lock(catalogueMutex);
    localeFolder = folder.string();
    domainBound = false;
    baseCatalogue = std::make_shared<const MessageCatalogue>(std::move(*catalogue));
    return true;
}

std::optional<std::filesystem::path> findLocaleFolder(const std::filesystem::path& executable,
                                                      const std::filesystem::path& builtIn) {
    const auto beside = executable.parent_path();
    for (const auto& folder : {beside / "locale", beside.parent_path() / "share" / "locale", builtIn}) {
        std::error_code ignored;
        // With the error code, a folder that cannot be examined counts as not found instead of
        // throwing.
        if (!folder.empty() && std::filesystem::is_regular_file(folder / englishCatalogue, ignored))
            return folder;
    }
    return std::nullopt;
}

std::string localized(std::string_view key, std::string_view /*comment*/) {
    if (key.empty())
        return {};
    const std::string keyText(key);
    std::shared_ptr<const MessageCatalogue> base;
    {
        std::lock_guard lock(catalogueMutex);
        bindDomainLocked();
        // This copy keeps the catalogue alive after the lock is released, even if another call
        // replaces it.
        base = baseCatalogue;
    }
    // The locale's language first; where it has no text, the English catalogue; then the key.
    std::string text = dgettext(textDomain, keyText.c_str());
    // gettext hands back the key when it has no translation, so a translation equal to its key
    // also goes on to the English catalogue.
    if (text != keyText || !base)
        return text;
    return base->text(key).value_or(keyText);
}
std::string formatOne(std::string_view format, std::string_view argument) {
    static constexpr std::array<std::string_view, 5> specifiers{"%@", "%lld", "%ld", "%d", "%s"};
    std::size_t best = std::string_view::npos;
    std::size_t length = 0;
    for (auto specifier : specifiers) {
        const auto at = format.find(specifier);
        // The earliest place in the text wins, not the order of the list: in "%d of %@" the "%d"
        // is replaced and "%@" stays.
        if (at != std::string_view::npos && at < best) {
            best = at;
            length = specifier.size();
        }
    }
    std::string result(format);
    if (best != std::string_view::npos)
        result.replace(best, length, argument);
    return result;
}

std::string localizedFormat(std::string_view key, std::string_view comment, std::string_view argument) {
    return formatOne(localized(key, comment), argument);
}

} // namespace pane
