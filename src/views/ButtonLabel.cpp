/*
 * Looks up button titles by catalogue key, and sets one in red for buttons that delete.
 */
#include "views/ButtonLabel.h"

#include "foundation/Localized.h"
#include "ui/Elements.h"

namespace pane {

std::string buttonLabel(std::string_view key) {
    return localized(key, "Button label.");
}

ui::Element destructiveButtonLabel(std::string_view key) {
    return ui::Verbatim(buttonLabel(key)).foregroundColor(ui::Color::red);
}

} // namespace pane
