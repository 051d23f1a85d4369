#include "server/ServerOverviewView.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

Element ServerOverviewView::body() {
    Element done = Button(Text("Done", "Button label."), [this] {
                       showDetailView.set(false);
                   }).keyboardShortcut(KeyboardShortcut::defaultAction());
    return LabeledRow(Text("Network account server", "Row label."),
                      {Button(Text("Edit…", "Button label."), [this] { showDetailView.set(true); })
                           .identifier("edit-network-servers")})
        .identifier("network-account-server")
        .sheet(bind(showDetailView), [done] {
            return Form({})
                .formStyleGrouped()
                .identifier("network-servers-sheet")
                .toolbar({ToolbarItem(ToolbarPlacement::confirmationAction, done)});
        });
}

} // namespace pane
