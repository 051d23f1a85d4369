#pragma once
// Whether bytes are well-formed UTF-8, as ICU reads it: no overlong forms,
// surrogates or code points past U+10FFFF.

#include <cstdint>
#include <span>

namespace pane {

bool isValidUTF8(std::span<const std::uint8_t> bytes);

} // namespace pane
