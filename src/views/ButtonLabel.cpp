#include "views/ButtonLabel.h"

#include "foundation/Localized.h"

namespace pane {

std::string buttonLabel(std::string_view key) {
    return localized(key, "Button label.");
}

} // namespace pane
