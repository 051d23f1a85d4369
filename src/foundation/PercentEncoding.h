#pragma once
// URL percent-decoding as the platform's string type does it.

#include <optional>
#include <string>
#include <string_view>

namespace pane {

// The text with every "%" and two hex digits replaced by that byte; none when a
// "%" is not followed by two hex digits or the bytes are not valid UTF-8.
std::optional<std::string> removingPercentEncoding(std::string_view text);

} // namespace pane
