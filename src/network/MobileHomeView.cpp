#include "network/MobileHomeView.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

Element MobileHomeView::body() {
    return Form({})
        .formStyleGrouped()
        .identifier("mobile-home-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(Text("Cancel", "Button label."), [isPresented = isPresented_] {
                                  isPresented.set(false);
                              }).keyboardShortcut(KeyboardShortcut::cancelAction()))});
}

} // namespace pane
