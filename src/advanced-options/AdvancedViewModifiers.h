#pragma once
// The modifiers that present the user and group advanced-options sheets while
// their flag is true; closing a sheet sets the flag back to false and runs the
// dismiss action. The sheets show the account the controller loaded.

#include "foundation/Scheduler.h"
#include "ui/Binding.h"
#include "ui/Node.h"

namespace pane {

struct UserAdvancedViewModifier {
    ui::Binding<bool> isPresented;
    Work onDismiss;
    ui::Element body(ui::Element content) const;
};

struct GroupAdvancedViewModifier {
    ui::Binding<bool> isPresented;
    Work onDismiss;
    ui::Element body(ui::Element content) const;
};

} // namespace pane
