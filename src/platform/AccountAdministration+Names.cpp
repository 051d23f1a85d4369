/*
 * Checks a full name byte by byte against its length limit and the characters it may not contain.
 */
#include "platform/AccountAdministration.h"

namespace pane {

bool AccountAdministration::isValidFullName(std::string_view name) {
    if (name.size() > maxFullNameBytes)
        return false;
    for (const char c : name) {
        // Where char is signed, bytes from 0x80 up would be negative and fail the test against
        // 0x20.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ':')
            return false;
    }
    return true;
}

} // namespace pane
