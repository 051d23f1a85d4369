/*
 * Shows the servers found by browsing and writes the chosen one into the caller's domain binding.
 * The selection lives in selectedServer, which also enables the Select button. Either button
 * closes the sheet and stops the browsing, which AddServerView starts before it opens this sheet.
 */
#include "server/EcholetServerList.h"

#include "ui/Elements.h"

namespace pane {

using namespace ui;

EcholetServerList::EcholetServerList(EcholetServersController& controller, Binding<bool> isPresented,
                                     Binding<std::string> domain)
    : echoletServersController(controller), presented(std::move(isPresented)),
      selectedDomain(std::move(domain)) {}

Element EcholetServerList::serverList() {
    const auto& servers = echoletServersController.servers.get();
    // The placeholder list has no selection binding, so its row cannot be chosen as a server.
    if (servers.empty())
        return List({Text("No Echolet Servers", "Placeholder text for empty list.")
                         .frameFilling(Alignment::center)
                         .foregroundColor(Color::secondary)
                         .id("no-echolet-servers")})
            .id("echolet-server-list");
    // Rows by the entry's id: a service found twice shows twice under one id.
    std::vector<Element> rows;
    for (const auto& server : servers)
        rows.push_back(Verbatim(server->displayName.get()).id(server->id));
    return List(bind(selectedServer), std::move(rows)).id("echolet-server-list");
}

// The spinner has no condition, as browsing goes on for as long as the sheet is open.
Element EcholetServerList::accessoryBar() const {
    return HStack({Spacer(), ProgressView().controlSize(ControlSize::small).id("echolet-servers-progress")},
                  Alignment::center)
        .id("echolet-servers-bar");
}

Element EcholetServerList::body() {
    auto cancelButton = Button(Text("Cancel", "Button label."), [this] { cancel(); })
                            .role(ButtonRole::cancel)
                            .id("echolet-servers-cancel");
    auto selectButton = Button(Text("Select", "Button label."), [this] { choose(); })
                            .disabled(!selectedServer.get().has_value())
                            .id("echolet-servers-select");
    return Form({Section({serverList(), accessoryBar()})})
        .formStyleGrouped()
        .id("echolet-servers-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction, std::move(cancelButton)),
                  ToolbarItem(ToolbarPlacement::confirmationAction, std::move(selectButton))});
}

// Leaves the caller's domain as it was, whatever row is selected.
void EcholetServerList::cancel() {
    presented.set(false);
    echoletServersController.stopBrowsing();
}

void EcholetServerList::choose() {
    // The button is disabled without a selection, but a direct call could still come without one;
    // the domain then stays unchanged.
    if (const auto chosen = selectedServer.peek())
        selectedDomain.set(*chosen);
    presented.set(false);
    echoletServersController.stopBrowsing();
}

} // namespace pane
