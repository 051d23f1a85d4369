#pragma once
// The decoration of an account row: a spinner while the account is being
// deleted; otherwise an info button that opens the detail sheet and the
// "Advanced Options…" menu entry, which asks for an administrator first.

#include <memory>

#include "core/Account.h"
#include "ui/Binding.h"
#include "ui/Node.h"
#include "ui/View.h"

namespace pane {

struct OverviewViewModifier {
    AccountRef account;
    ui::Binding<bool> showUserAdvancedView;
    ui::Binding<bool> showGroupAdvancedView;
    ui::CurrentWindowAction withCurrentWindow;
    // The view that owns the bindings' state: what follows authentication needs it alive.
    std::weak_ptr<const void> owner;

    ui::Element body(ui::Element content) const;
};

} // namespace pane
