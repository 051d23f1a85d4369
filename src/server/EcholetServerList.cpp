#include "server/EcholetServerList.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

EcholetServerList::EcholetServerList(EcholetServersController& controller, Binding<bool> presented,
                                     Binding<std::string> selectedDomain)
    : controller_(controller), presented_(std::move(presented)), selectedDomain_(std::move(selectedDomain)) {}

Element EcholetServerList::body() {
    Element cancel = Button(Text("Cancel", "Button label."),
                            [this] {
                                controller_.stopBrowsing();
                                presented_.set(false);
                            })
                         .role(ButtonRole::cancel)
                         .keyboardShortcut(KeyboardShortcut::cancelAction());
    // Nothing is listed, so there is nothing to select.
    Element select = Button(Text("Select", "Button label."), [] {}).disabled();
    return Form({Section({Text("No Servers", "Placeholder text for empty list.")
                              .frameFilling(Alignment::center)
                              .foregroundColor(Color::secondary)})})
        .formStyleGrouped()
        .identifier("echolet-server-list")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction, cancel),
                  ToolbarItem(ToolbarPlacement::confirmationAction, select)});
}

} // namespace pane
