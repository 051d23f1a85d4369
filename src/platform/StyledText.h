#pragma once
// A text with its styling, as help lines and alert messages carry it (the
// stand-in keeps the text only).

#include <string>

namespace pane {

struct StyledText {
    std::string text;

    friend bool operator==(const StyledText&, const StyledText&) = default;
};

} // namespace pane
