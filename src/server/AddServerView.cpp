/*
 * Builds the add-server form and keeps its fields in step with the shared ServersController. When
 * the address section appears, the fields are filled from the controller; after that, onChange
 * handlers pass edits back and have the controller work out again whether confirming is allowed.
 * confirm() leaves a reopening closure with the controller, starts the addition and closes the
 * sheet. The appear and disappear handlers in body() track whether the sheet is on screen, so that
 * reopening can wait for closing.
 */
#include "server/AddServerView.h"

#include <utility>

#include "server/EcholetServerList.h"
#include "ui/Elements.h"

namespace pane {

using namespace ui;

AddServerView::AddServerView(Binding<bool> isPresented)
    : serversController(ServersController::shared()),
      echoletServersController(EcholetServersController::shared()), presented(std::move(isPresented)) {}

// Holds the sheet weakly: once it has gone, reading gives an empty T and writing does nothing. The
// sheet must be owned by a shared_ptr, or the weak pointer is empty from the start.
template <typename T> Binding<T> AddServerView::field(State<T> AddServerView::*member) {
    std::weak_ptr<AddServerView> weak = weak_from_this();
    return {[weak, member] {
                auto self = weak.lock();
                // shared_ptr has no ->* operator, hence the raw pointer.
                return self ? (self.get()->*member).get() : T{};
            },
            [weak, member](T value) {
                if (auto self = weak.lock())
                    (self.get()->*member).set(std::move(value));
            }};
}

// A copied value that differs from the field's is a change like a typed one.
void AddServerView::fillFromController() {
    serverDomain.set(serversController.serverDomain);
    userName.set(serversController.userName);
    // The password leaves its Secret wrapper here because the field's state is a plain string; the
    // handler in credentialsSection wraps it again.
    password.set(serversController.password.reveal());
    clientID.set(serversController.clientComputerID);
}

// The closure stays with the shared controller, which may outlive the sheet, so it holds the sheet
// weakly and drops a suggestion that comes too late.
void AddServerView::installClientIDClosure() {
    std::weak_ptr<AddServerView> weak = weak_from_this();
    serversController.updateClientIDClosure = [weak](const std::string& suggested) {
        if (auto self = weak.lock())
            self->clientID.set(suggested);
    };
}

Element AddServerView::addressSection() {
    auto* controller = &serversController;
    Element label = VStack({Text("Server", "Section title."),
                            Text("You can enter the address of an Quorrel Server or Active Directory Domain.",
                                 "Section subtitle.")},
                           Alignment::leading);
    // Hidden by opacity and not left out, so the spinner is part of the field whether or not a
    // fetch is running.
    Element spinner = ProgressView()
                          .controlSize(ControlSize::small)
                          .opacity(serversController.showFetchInfoProgress.get() ? 1 : 0)
                          .offset(-8, 0)
                          .identifier("fetch-info-progress");
    Element address = TextField(std::move(label), bind(serverDomain))
                          .identifier("server-address")
                          .accessory(spinner)
                          .onChange<std::string>(serverDomain.get(),
                                                 [controller](const std::string&, const std::string& typed) {
                                                     // The address is handed over as an argument and
                                                     // starts a lookup, whereas the other fields are only
                                                     // stored in the controller.
                                                     controller->fetchServerInfo(typed);
                                                     controller->updateAllRequiredInfoProvided();
                                                 });
    Element choose = Button(Text("Choose…", "Button label."), [this] {
                         // Browsing starts here and is stopped by cancel() or choose() in
                         // EcholetServerList.
                         echoletServersController.startBrowsing();
                         showEcholetServers.set(true);
                     }).identifier("choose-server");
    // The chooser gets weak bindings, as it may still hold them when this sheet has gone. A domain
    // it sets changes serverDomain and so goes through the address field's onChange like a typed
    // one.
    auto shown = field(&AddServerView::showEcholetServers);
    auto domain = field(&AddServerView::serverDomain);
    return Section({ActionSection({address}, {}, {choose})}, {}, footer())
        .id("server-address-section")
        .onAppear([this] { fillFromController(); })
        .sheet(bind(showEcholetServers), [shown, domain] {
            return Child<EcholetServerList>([shown, domain] {
                return std::make_shared<EcholetServerList>(EcholetServersController::shared(), shown, domain);
            });
        });
}

Element AddServerView::footer() {
    const auto& message = serversController.addServerMessage.get();
    if (!message)
        return {};
    // The controller's message, shown as it is.
    return Verbatim(*message)
        .foregroundColor(ServersController::viewColor(serversController.addServerMessageTextColor.get()))
        .identifier("add-server-message");
}

// Gives an empty element unless the server is an Active Directory domain or a Quorrel server that
// needs credentials. In the second case the fields appear without the "required" header.
Element AddServerView::credentialsSection() {
    const bool activeDirectory = serversController.newServerIsActiveDirectory.get();
    if (!activeDirectory && !serversController.newServerIsQuorrelAndRequiresAuth.get())
        return {};
    auto* controller = &serversController;
    Element computer = TextField(Text("Client computer ID", "Label for client ID."), bind(clientID))
                           .identifier("client-computer-id")
                           .onAppear([this] { installClientIDClosure(); })
                           .onChange<std::string>(clientID.get(),
                                                  [controller](const std::string&, const std::string& typed) {
                                                      // The check takes no arguments, so the new value
                                                      // must be in the controller before it runs. The two
                                                      // fields below keep the same order.
                                                      controller->clientComputerID = typed;
                                                      controller->updateAllRequiredInfoProvided();
                                                  });
    Element name = TextField(Text("User name", "Label for server user name."), bind(userName))
                       .identifier("server-user-name")
                       .onChange<std::string>(userName.get(),
                                              [controller](const std::string&, const std::string& typed) {
                                                  controller->userName = typed;
                                                  controller->updateAllRequiredInfoProvided();
                                              });
    Element secret = SecureField(Text("Password", "Label for server password."), bind(password))
                         .identifier("server-password")
                         .onChange<std::string>(password.get(),
                                                [controller](const std::string&, const std::string& typed) {
                                                    controller->password = Secret(typed);
                                                    controller->updateAllRequiredInfoProvided();
                                                });
    Element header =
        activeDirectory ? Text("Active Directory Settings (required)", "Section title.") : Element();
    return Section({computer, name, secret}, header).id("server-credentials");
}

void AddServerView::confirm() {
    std::weak_ptr<AddServerView> weak = weak_from_this();
    // Set before addServer() so that it is in place should the controller ask for more information
    // during that call. The binding is copied in, so reopening works even without the sheet.
    serversController.requestMoreInfoClosure = [weak, reopen = presented] {
        // The presenter opens a new sheet once this one has gone.
        auto self = weak.lock();
        // While the sheet is on screen the request is only noted. If the closure runs inside
        // addServer(), setting the binding to true at once would be undone by the set(false) that
        // follows.
        if (self && self->onScreen_)
            self->reopenWhenGone_ = true;
        else
            reopen.set(true);
    };
    serversController.addServer();
    presented.set(false);
}

Element AddServerView::body() {
    auto* controller = &serversController;
    Element cancel = Button(Text("Cancel", "Button label."),
                            [this, controller] {
                                // Edits are already in the controller, so closing alone would
                                // leave them for the next sheet to pick up.
                                controller->resetNewServer();
                                presented.set(false);
                            })
                         .role(ButtonRole::cancel)
                         .keyboardShortcut(KeyboardShortcut::cancelAction())
                         .identifier("add-server-cancel");
    Element confirmButton =
        Button(serversController.addServerNeedsOverwritten.get() ? Text("Overwrite", "Button label.")
                                                                 : Text("OK", "Button label."),
               [this] { confirm(); })
            .keyboardShortcut(KeyboardShortcut::defaultAction())
            .disabled(!serversController.allRequiredInfoProvided.get())
            .identifier("add-server-confirm");
    // Held weakly so that the sheet's own handlers do not keep it alive.
    std::weak_ptr<AddServerView> weak = weak_from_this();
    return Form({addressSection(), credentialsSection()})
        .formStyleGrouped()
        .identifier("add-server-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction, cancel),
                  ToolbarItem(ToolbarPlacement::confirmationAction, confirmButton)})
        .onAppear([weak] {
            if (auto self = weak.lock())
                self->onScreen_ = true;
        })
        .onDisappear([weak, reopen = presented] {
            auto self = weak.lock();
            if (!self)
                return;
            // Cleared first, so that a request arriving from now on opens the sheet directly.
            self->onScreen_ = false;
            // Reads and clears the request in one step, so that one request reopens the sheet once
            // and a later close does not repeat it.
            if (std::exchange(self->reopenWhenGone_, false))
                reopen.set(true);
        });
}

} // namespace pane
