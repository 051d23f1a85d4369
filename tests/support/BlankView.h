#pragma once
// A window's content for tests of what is presented over it: one plain section.

#include "ui/Elements.h"
#include "ui/View.h"

namespace pane::testing {

class BlankView final : public ui::View {
public:
    ui::Element body() override { return ui::Form({ui::Section({ui::Verbatim("Users")})}); }
};

} // namespace pane::testing
