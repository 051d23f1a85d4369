/*
 * Builds the network-servers sheet from the state of two shared controllers and keeps only the
 * selection and the inner sheets' flags itself. Add and Remove first go through authenticate(),
 * then set a flag that withPresentations() turns into an inner sheet. The list, the bar and the
 * progress row read the controller's values each time the body is built, and closing the sheet
 * cancels an action that still runs.
 */
#include "server/ServerDetailView.h"

#include "single-sign-on/DeviceSSOView.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;
using Server = ServersController::Server;

namespace {
// Fixes the width and leaves the height open; the progress row has no spacing of its own, so these
// gaps set it.
Element gap(double points) {
    return Spacer().frame(points, std::nullopt);
}
} // namespace

ServerDetailView::ServerDetailView(Binding<bool> isPresented)
    : serversController(ServersController::shared()), ssoController(SSOController::shared()),
      presented(std::move(isPresented)) {}

// Makes a binding to one of the view's flags, chosen by a pointer to member. It holds the view
// weakly, so an inner sheet that keeps the binding does not keep the view: once the view is gone,
// reading gives false and writing does nothing.
Binding<bool> ServerDetailView::flag(State<bool> ServerDetailView::*member) {
    std::weak_ptr<ServerDetailView> weak = weak_from_this();
    return {[weak, member] {
                auto self = weak.lock();
                // shared_ptr has no ->* operator, hence the plain pointer from get().
                return self && (self.get()->*member).get();
            },
            [weak, member](bool value) {
                if (auto self = weak.lock())
                    (self.get()->*member).set(value);
            }};
}

// Looks the chosen server up in the current list and returns the list's own object, or null when
// nothing is chosen or the server has gone. The servers are compared, not the pointers, so another
// object that equals the chosen one also matches.
ServersController::ServerRef ServerDetailView::selection() const {
    const auto& chosen = selectedServer.get();
    if (!chosen)
        return nullptr;
    for (const auto& server : serversController.servers.get())
        if (*server == *chosen)
            return server;
    return nullptr;
}

Element ServerDetailView::serverRow(const Server& server) {
    // Names, labels and status texts come from the directory service: shown as they are.
    Element title = HStack(
        {Verbatim(server.name.get()), Verbatim(server.typeLabel.get()).foregroundColor(Color::secondary)},
        Alignment::center, 0);
    // The stack has no spacing, so the no-break space in front of the text is what separates it
    // from the dot.
    Element status = HStack({SystemImage("dot-filled")
                                 .layoutProperty("imageScale", "small")
                                 .foregroundColor(server.statusColor.get()),
                             Verbatim("\u00A0" + server.statusDescription.get())
                                 .font(Font::subheadline)
                                 .foregroundColor(Color::secondary)},
                            Alignment::center, 0);
    // The id has to be the server's name, because the list's selection binding finds servers by
    // name.
    return VStack({title, status}, Alignment::leading).id(server.name.peek());
}

Element ServerDetailView::serverList() {
    const auto& servers = serversController.servers.get();
    // The placeholder list has no selection binding but carries the same identifier as the filled
    // one.
    if (servers.empty())
        return List({Text("No Servers", "Placeholder text for empty list.")
                         .frameFilling(Alignment::center)
                         .foregroundColor(Color::secondary)
                         .id("no-servers")})
            .identifier("network-servers-list");
    std::vector<Element> rows;
    for (const auto& server : servers)
        rows.push_back(serverRow(*server));
    std::weak_ptr<ServerDetailView> weak = weak_from_this();
    // Translates between the name by which the list knows a row and the server object the view
    // keeps. Both directions hold the view weakly.
    Binding<std::optional<std::string>> chosen(
        [weak]() -> std::optional<std::string> {
            auto self = weak.lock();
            // Going through selection() makes a server that has left the list read as no
            // selection.
            const auto server = self ? self->selection() : nullptr;
            if (!server)
                return std::nullopt;
            return server->name.peek();
        },
        [weak](std::optional<std::string> name) {
            auto self = weak.lock();
            if (!self)
                return;
            // Stays null for no name or an unknown one, which clears the selection. The loop runs
            // to the end, so of two servers with the same name the later one is taken.
            ServersController::ServerRef found;
            for (const auto& server : self->serversController.servers.peek())
                if (name && server->name.peek() == *name)
                    found = server;
            self->selectedServer.set(found);
        });
    return List(chosen, std::move(rows)).identifier("network-servers-list");
}

Element ServerDetailView::progressRow() {
    const double percent = serversController.progressPercent.get();
    // Exactly 0 shows an indicator without a value, while 40 shows a circle at 40. Negative values
    // do not get here, because accessoryBar() leaves the row out for them.
    Element indicator = percent == 0.0 ? ProgressView() : CircularProgressView(percent);
    auto* controller = &serversController;
    Element cancel = Button(Label(Text("Cancel", "Button label."), "cross-circle-filled"),
                            [controller] { controller->cancel(); })
                         .buttonStyleBorderless()
                         .identifier("cancel-server-action");
    return HStack({gap(4), indicator.controlSize(ControlSize::small).identifier("server-progress"), gap(4),
                   Verbatim(serversController.progressStatus.get()).identifier("server-progress-status"),
                   gap(2), cancel},
                  Alignment::firstTextBaseline, 0)
        .identifier("server-progress-row");
}

Element ServerDetailView::accessoryBar() {
    // A running action disables both buttons, so neither can start a second one from here.
    const bool running = serversController.action.get() != nullptr;
    // The inner closure may hold a plain pointer to the view, because authenticate() runs it only
    // after checking that the view still exists.
    Element add = Button(Label(Text("Add", "Button label."), "plus"),
                         [this] { authenticate([this] { showAddSheet.set(true); }); })
                      .disabled(running)
                      .identifier("add-server");
    // The selection can change while the user authenticates, so prepareRemove() reads it again
    // instead of relying on this check.
    Element remove = Button(Label(Text("Remove", "Button label."), "minus"),
                            [this] { authenticate([this] { prepareRemove(); }); })
                         .disabled(!selection() || running)
                         .identifier("remove-server");
    std::vector<Element> items{add, remove};
    // A negative percentage means there is no progress to show: -1 hides the row, 0 already shows
    // it.
    if (serversController.progressPercent.get() >= 0.0)
        items.push_back(progressRow());
    return HStack(std::move(items), Alignment::center).identifier("network-servers-bar");
}

Element ServerDetailView::body() {
    std::vector<Element> sections{
        Section({serverList(), accessoryBar()}, Text("Network Servers", "Section title."))
            .id("network-servers")};
    if (ssoController.deviceSSOEnabled.get()) {
        auto* sso = &ssoController;
        sections.push_back(
            Section({Child<DeviceSSOView>([sso] { return std::make_shared<DeviceSSOView>(*sso); })},
                    Text("Mersign", "Section title."))
                .id("device-sso"));
    }
    auto* controller = &serversController;
    // Stays enabled during an action; closing the sheet this way then cancels that action through
    // onDisappear below.
    Element utility = Button(Text("Open Quorrel Utility…", "Button title."), [this, controller] {
                          controller->launchQuorrelUtility();
                          presented.set(false);
                      }).identifier("open-quorrel-utility");
    // Unavailable while an action runs, so that the default key cannot close the sheet and thereby
    // cancel it.
    Element done = Button(Text("Done", "Button label."), [this] { presented.set(false); })
                       .keyboardShortcut(KeyboardShortcut::defaultAction())
                       .disabled(serversController.action.get() != nullptr)
                       .identifier("network-servers-done");
    // The disappearance handler captures the controller's pointer and not the view, since it needs
    // nothing of the view at that moment.
    Element form = Form(std::move(sections))
                       .formStyleGrouped()
                       .identifier("network-servers-sheet")
                       .toolbar({ToolbarItem(ToolbarPlacement::automatic, utility),
                                 ToolbarItem(ToolbarPlacement::confirmationAction, done)})
                       .onDisappear([controller] {
                           // A confirmation waiting for the server information counts as running.
                           if (controller->action.peek() || controller->joinAfterInfoReceived)
                               controller->cancel();
                       });
    // Comes last because the alerts and inner sheets are attached to the finished form.
    return withPresentations(std::move(form));
}

} // namespace pane
