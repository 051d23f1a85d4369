/*
 * Draws a button's label with a ring whose colour follows press and hover. The style object itself
 * holds no state: it hands the configuration to a child view that does.
 */
#include "views/ImageButtonStyle.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

Element ImageButtonStyle::makeBody(const ButtonStyleConfiguration& configuration) {
    // A later render replaces just the configuration of an existing body, so its hover flag
    // survives.
    return Child<ImageButtonStyleBody>(
        [configuration] { return std::make_shared<ImageButtonStyleBody>(configuration); },
        [configuration](ImageButtonStyleBody& body) { body.configuration = configuration; });
}

Element ImageButtonStyleBody::body() {
    Element label = configuration.labelToStyle();
    if (environment().isEnabled) {
        // Pressed wins over hover: a button held down under the pointer gets secondaryLabel. With
        // neither, the ring is still laid over the label, but clear.
        const Color ring = configuration.isPressed ? Color::secondaryLabel
                           : isHovered.get()       ? Color::tertiaryLabel
                                                   : Color::clear;
        label.overlay(SystemImage("circle")
                          .foregroundColor(ring)
                          .layoutProperty("stroke", "2")
                          .layoutProperty("inset", "-1")
                          .identifier("ring"));
    }
    return label.onHover([this](bool inside) { isHovered.set(inside); }).animation("easeInOut");
}

} // namespace pane
