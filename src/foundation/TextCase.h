#pragma once
// Unicode case mapping of UTF-8 texts, independent of the current locale.

#include <string>
#include <string_view>

namespace pane {

// The text in lower case by Unicode's default mapping ("É" to "é", "İ" to "i̇").
std::string lowercased(std::string_view text);

} // namespace pane
