/*
 * Builds one row from the controller's overall status colour and description. The button does
 * nothing but set a flag; the sheet bound to that flag creates the detail view through a factory
 * and hands it a binding to the same flag.
 */
#include "server/ServerOverviewView.h"

#include <memory>

#include "server/ServerDetailView.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

Element ServerOverviewView::body() {
    // The summary is the servers' own names: shown as it is.
    Element status =
        HStack({SystemImage("dot-filled")
                    .controlSize(ControlSize::small)
                    .foregroundColor(serversController.serverStatusColor.get())
                    .identifier("server-status-dot"),
                Verbatim(" " + serversController.serverDescription.get()).identifier("server-status-text")},
               Alignment::firstTextBaseline);
    Element label = VStack({Text("Network account server", "Label for network server status."), status},
                           Alignment::leading);
    Element edit = Button(Text("Edit…", "Button label."), [this] {
                       showDetailView.set(true);
                   }).identifier("edit-network-servers");
    // The sheet's closures capture this pointer and not the view itself. It points at a member of
    // this view, so the view has to outlive them.
    auto* shown = &showDetailView;
    return LabeledRow(std::move(label), {edit})
        .identifier("network-account-server")
        .sheet(bind(showDetailView), [shown] {
            return Child<ServerDetailView>(
                [shown] { return std::make_shared<ServerDetailView>(bind(*shown)); });
        });
}

} // namespace pane
