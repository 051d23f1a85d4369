/*
 * Checks a proposed full name byte by byte, so a UTF-8 letter outside ASCII counts as several of
 * the 255 bytes.
 */
#include "platform/FullNameRule.h"

#include <algorithm>

namespace pane {

bool FullNameRule::isValid(const std::string& name) {
    if (name.size() > longest)
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Without the cast, a signed char from a multi-byte letter would be negative and fall
        // below 0x20.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f || c == ':';
    });
}

} // namespace pane
