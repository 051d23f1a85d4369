#pragma once
// The platform's rule for a full name: any text of at most 255 bytes without
// control characters or ":"; the empty text passes (a cleared field).

#include <string>

namespace pane {

struct FullNameRule {
    static constexpr std::size_t longest = 255;
    static bool isValid(const std::string& name);
};

} // namespace pane
