/*
 * Steps through the bytes one code point at a time; U8_NEXT moves the index and yields a negative
 * value for an ill-formed sequence.
 */
#include "foundation/UTF8.h"

#include <unicode/utf8.h>

namespace pane {

bool isValidUTF8(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* data = bytes.data();
    const auto length = static_cast<std::int32_t>(bytes.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

} // namespace pane
