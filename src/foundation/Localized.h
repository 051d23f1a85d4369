#pragma once
// Localized texts from the pane's message catalogue; the English key is the
// fallback. The translator's comment stays beside the key for the catalogue tools.

#include <string>
#include <string_view>

namespace pane {

inline constexpr const char* textDomain = "accounts-pane";

// Points the catalogue at a folder of <locale>/LC_MESSAGES/accounts-pane.mo files.
void setLocaleFolder(const std::string& folder);

std::string localized(std::string_view key, std::string_view comment);

// A localized format with one argument: the first "%@", "%s", "%d", "%ld" or
// "%lld" in the looked-up text is replaced by the argument.
std::string localizedFormat(std::string_view key, std::string_view comment, std::string_view argument);
std::string formatOne(std::string_view format, std::string_view argument);

} // namespace pane
