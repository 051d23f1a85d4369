#include "foundation/Localized.h"

#include <array>
#include <libintl.h>
#include <mutex>

namespace pane {

namespace {
std::once_flag domainBound;
std::string localeFolder = "/usr/share/locale";

void bindDomain() {
    std::call_once(domainBound, [] {
        bindtextdomain(textDomain, localeFolder.c_str());
        bind_textdomain_codeset(textDomain, "UTF-8");
    });
}
} // namespace

void setLocaleFolder(const std::string& folder) {
    localeFolder = folder;
}

std::string localized(std::string_view key, std::string_view /*comment*/) {
    if (key.empty())
        return {};
    bindDomain();
    const std::string keyText(key);
    return dgettext(textDomain, keyText.c_str());
}

std::string formatOne(std::string_view format, std::string_view argument) {
    static constexpr std::array<std::string_view, 5> specifiers{"%@", "%lld", "%ld", "%d", "%s"};
    std::size_t best = std::string_view::npos;
    std::size_t length = 0;
    for (auto specifier : specifiers) {
        const auto at = format.find(specifier);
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
