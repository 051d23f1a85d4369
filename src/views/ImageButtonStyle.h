#pragma once
// The avatar button's style: the label, and while the button is enabled a ring
// around it that shows when the button is held down or the pointer is over it.

#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class ImageButtonStyle final : public ui::ButtonStyle {
public:
    ui::Element makeBody(const ui::ButtonStyleConfiguration& configuration) override;
};

// The styled label: keeps the hover state across renders.
class ImageButtonStyleBody final : public ui::View {
public:
    explicit ImageButtonStyleBody(ui::ButtonStyleConfiguration styleConfiguration)
        : configuration(std::move(styleConfiguration)) {}
    ui::Element body() override;

    ui::ButtonStyleConfiguration configuration;
    ui::State<bool> isHovered{false};
};

} // namespace pane
