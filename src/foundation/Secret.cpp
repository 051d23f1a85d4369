/*
 * Overwrites secret text before its buffer is released, and compares two secrets of equal length
 * without stopping at the first difference.
 */
#include "foundation/Secret.h"

#include <cstring>

namespace pane {

void Secret::wipe() noexcept {
    if (!text_.empty()) {
        // Through a volatile pointer so the compiler keeps the stores.
        volatile char* bytes = text_.data();
        for (std::size_t i = 0; i < text_.size(); ++i)
            bytes[i] = 0;
    }
    text_.clear();
    text_.shrink_to_fit();
}

bool operator==(const Secret& a, const Secret& b) {
    if (a.text_.size() != b.text_.size())
        return false;
    unsigned char difference = 0;
    // Differing bytes leave bits set for good: 'a' ^ 'b' is 3.
    for (std::size_t i = 0; i < a.text_.size(); ++i)
        difference |= static_cast<unsigned char>(a.text_[i] ^ b.text_[i]);
    return difference == 0;
}

} // namespace pane
