#pragma once
// Base64 text of bytes (the standard alphabet, padded with "=").

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pane::base64 {

std::string encode(const std::vector<std::uint8_t>& bytes);
// None when the text is not padded base64 of the standard alphabet.
std::optional<std::vector<std::uint8_t>> decode(const std::string& text);

} // namespace pane::base64
