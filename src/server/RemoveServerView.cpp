/*
 * Asks for confirmation before a server is removed, in words and with buttons chosen by two facts:
 * whether it is an Active Directory domain and whether the removal is critical. A domain also gets
 * user name and password fields, whose contents are handed to the shared controller just before it
 * is told to remove the server. Either button then closes the sheet through the caller's binding,
 * and the typed text is wiped on both ways out.
 */
#include "server/RemoveServerView.h"

#include <algorithm>

#include "ui/Elements.h"

namespace pane {

using namespace ui;

namespace {
constexpr const char* networkServerComment = "Button title, network server.";

// The two flags select one of four texts: only the critical ones warn about the logged-in user's
// record, and only the domain ones ask for an administrator's name and password. The server's name
// is passed as the argument for %@, never joined into the format.
Element subtitle(bool activeDirectory, bool critical, const std::string& name) {
    if (!activeDirectory && !critical)
        return TextFormat(
            "Are you sure you want to stop using the Directory Server %@? This action cannot be undone.",
            "Section subtitle.", name);
    if (!activeDirectory)
        return TextFormat(
            "Are you sure you want to stop using the Directory Server %@? It appears that this server "
            "contains the user record that is currently logged into this computer. Removing this "
            "server could cause serious problems that are difficult or impossible to repair. This "
            "action cannot be undone.",
            "Section subtitle.", name);
    if (!critical)
        return TextFormat(
            "Are you sure you want to unbind from the Active Directory Domain %@? To do this you’ll "
            "need to enter an administrator name and password for this Domain.",
            "Section subtitle.", name);
    return TextFormat(
        "Are you sure you want to unbind from the Active Directory Domain %@? It appears that this "
        "domain contains the user record that is currently logged into this computer. Unbinding from "
        "this domain could cause serious problems that are difficult or impossible to repair. To do "
        "this you’ll need to enter an administrator name and password for the Domain.",
        "Section subtitle.", name);
}

Element title(bool activeDirectory, bool critical) {
    if (!activeDirectory)
        return critical ? Text("Stop using the Directory Server containing your current user record?",
                               "Section title.")
                        : Text("Stop using the Directory Server?", "Section title.");
    return critical ? Text("Unbind from the Active Directory Domain containing your current user record?",
                           "Section title.")
                    : Text("Unbind from the Active Directory Domain?", "Section title.");
}

// Overwrites the typed text before it goes.
void wipe(State<std::string>& field) {
    // clear() merely sets the length to zero and can leave the old characters in memory, so they
    // are overwritten first, while the length still covers them.
    field.modify([](std::string& text) {
        std::fill(text.begin(), text.end(), '\0');
        text.clear();
    });
}
} // namespace

// The server must not be null, since its type and name are read without a check. Whether the
// removal is critical is decided by the caller and does not change while the sheet is open.
RemoveServerView::RemoveServerView(std::shared_ptr<ServersController::Server> removed,
                                   Binding<bool> isPresented, bool critical)
    : serversController(ServersController::shared()), server(std::move(removed)),
      presented(std::move(isPresented)), isCritical(critical) {}

bool RemoveServerView::activeDirectory() const {
    return server->type() == ServersController::Server::ServerType::activeDirectory;
}

Element RemoveServerView::header() const {
    const bool critical = isCritical.get();
    return VStack({title(activeDirectory(), critical).font(Font::headline).id("remove-server-title"),
                   subtitle(activeDirectory(), critical, server->name.get()).id("remove-server-subtitle")},
                  Alignment::leading);
}

// Needed on the domain paths only, because the fields are not shown for other servers.
void RemoveServerView::clearFields() {
    wipe(userName);
    wipe(password);
}

Element RemoveServerView::actionButton() {
    // The sheet closes without looking at the outcome; the alert for a failed removal belongs to
    // the sheet underneath.
    if (!activeDirectory())
        return Button(Text("Stop Using Server", networkServerComment), [this] {
            serversController.remove(*server);
            presented.set(false);
        });
    // The order matters: remove() is given only the server, so the name and password must be on
    // the controller before the call, and the fields may be wiped only after they were copied, or
    // empty texts would be handed over.
    return Button(Text("Unbind", networkServerComment), [this] {
        serversController.userName = userName.peek();
        serversController.password = Secret(password.peek());
        serversController.remove(*server);
        clearFields();
        presented.set(false);
    });
}

// Neither variant calls remove(). The domain variant also wipes the fields, as a password may have
// been typed before the user backed out.
Element RemoveServerView::safeButton() {
    if (!activeDirectory())
        return Button(Text("Cancel", "Button label."), [this] {
            serversController.resetNewServer();
            presented.set(false);
        });
    return Button(Text("Don’t Unbind", networkServerComment), [this] {
        clearFields();
        serversController.resetNewServer();
        presented.set(false);
    });
}

Element RemoveServerView::body() {
    // Stays empty for a server that is not a domain, so the section then consists of its header
    // alone.
    std::vector<Element> rows;
    if (activeDirectory()) {
        rows.push_back(TextField(Text("User name", "Label for server user name."), bind(userName))
                           .id("remove-server-user-name"));
        rows.push_back(SecureField(Text("Password", "Label for server password."), bind(password))
                           .id("remove-server-password"));
    }
    const bool critical = isCritical.get();
    const auto defaultPlacement = ToolbarPlacement::confirmationAction;
    const auto otherPlacement = ToolbarPlacement::automatic;
    auto action = actionButton().id("remove-server-action");
    auto safe = safeButton().id("remove-server-safe");
    // The cancel role and the confirmation place go to opposite buttons. In a critical case "Stop
    // Using Server" gets the cancel role and the automatic place, while "Cancel" takes the
    // confirmation place; otherwise the two are swapped. Role and placement have to change
    // together, or one button would hold both.
    if (critical)
        action = action.role(ButtonRole::cancel);
    else
        safe = safe.role(ButtonRole::cancel);
    return Form({Section(std::move(rows), header())})
        .formStyleGrouped()
        .id("remove-server-sheet")
        .toolbar({ToolbarItem(critical ? otherPlacement : defaultPlacement, std::move(action)),
                  ToolbarItem(critical ? defaultPlacement : otherPlacement, std::move(safe))});
}

} // namespace pane
