#pragma once
// Localized texts from the pane's message catalogue; the English key is the
// fallback. The translator's comment stays beside the key for the catalogue tools.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace pane {

inline constexpr const char* textDomain = "accounts-pane";

// Points the catalogue at a folder of <locale>/LC_MESSAGES/accounts-pane.mo files.
void setLocaleFolder(const std::string& folder);
// The program's catalogues: the folder's, with its English catalogue read as the
// base every language falls back to. False, with `error` filled, when that one
// cannot be read. Tests do not call it: they read the keys.
bool useMessageCatalogues(const std::filesystem::path& folder, std::string& error);
// The folder of the program's catalogues: "locale" beside the binary,
// "../share/locale" of an installed one, or the folder set at build time;
// none when none of them holds the English catalogue.
std::optional<std::filesystem::path> findLocaleFolder(const std::filesystem::path& executable,
                                                      const std::filesystem::path& builtIn);

std::string localized(std::string_view key, std::string_view comment);

// A localized format with one argument: the first "%@", "%s", "%d", "%ld" or
// "%lld" in the looked-up text is replaced by the argument.
std::string localizedFormat(std::string_view key, std::string_view comment, std::string_view argument);
std::string formatOne(std::string_view format, std::string_view argument);

} // namespace pane
