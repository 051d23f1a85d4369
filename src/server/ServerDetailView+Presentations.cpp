// The network-servers sheet's questions, failures and inner sheets, attached in
// a fixed order, and what its buttons do after authentication.

#include "foundation/Localized.h"
#include "foundation/Scheduler.h"
#include "server/AddServerView.h"
#include "server/RemoveServerView.h"
#include "server/ServerDetailView.h"
#include "shared/Authentication.h"
#include "ui/Elements.h"
#include "ui/Window.h"

namespace pane {

using namespace ui;
using Server = ServersController::Server;

namespace {
constexpr const char* ldapPrefix = "/LDAPv3/";
constexpr const char* activeDirectoryPrefix = "/Active Directory/";

// An error alert: acknowledging it clears the error that raised it.
Element errorAlert(Element form, std::string title, ObservedError& error, Observed<std::string>& message) {
    return form
        .alert(
            std::move(title), [&error] { return error.get().has_value(); },
            [&error] { error = std::nullopt; }, {}, message.get())
        .dialogSeverity(AlertSeverity::critical);
}
} // namespace

void ServerDetailView::authenticate(std::function<void()> then) {
    std::weak_ptr<ServerDetailView> weak = weak_from_this();
    auto completion = [weak, then = std::move(then)](AuthResult result) {
        if (result != AuthResult::succeeded)
            return;
        Task::onMain([weak, then] {
            if (weak.lock())
                then();
        });
    };
    environment().withCurrentWindow([&](std::shared_ptr<Window> window) {
        Authentication::perform({Authentication::Options::allowBiometrics}, nullptr, window.get(),
                                std::move(completion));
    });
}

void ServerDetailView::prepareRemove() {
    const auto server = selection();
    if (!server)
        return;
    const std::string prefix =
        server->type() == Server::ServerType::quorrel ? ldapPrefix : activeDirectoryPrefix;
    // Before the logged-in user's node is known the removal is not taken as critical.
    const auto& node = serversController.sourceNode;
    isCritical.set(node && node->starts_with(prefix));
    showRemoveSheet.set(true);
}

void ServerDetailView::trustCertificates() {
    serversController.addressOfServerAskedAboutCATrust = serversController.serverDomain;
    serversController.trustCACert = true;
    serversController.addServer();
}

// Declining the certificates is no consent to a clear connection: a server
// without SSL then asks that question of its own.
void ServerDetailView::doNotTrustCertificates() {
    serversController.addressOfServerAskedAboutCATrust = serversController.serverDomain;
    serversController.trustCACert = false;
    serversController.addServer();
}

void ServerDetailView::continueWithoutSSL() {
    serversController.domainWarnedAboutNoSSL = serversController.serverDomain;
    serversController.addServer();
}

Element ServerDetailView::withAlerts(Element form) {
    auto& controller = serversController;
    form = errorAlert(form, localized("Unable to fetch server information.", "Alert title."),
                      controller.fetchServerInfoError, controller.errorMessage);
    // The first alert waits while an inner sheet is open.
    auto& fetchAlert = form.node().presentations.back();
    fetchAlert.isPresented = [this] {
        return serversController.fetchServerInfoError.get().has_value() && !showAddSheet.get() &&
               !showRemoveSheet.get();
    };

    // The address is the argument of the title's format, never a format itself.
    std::string trustTitle = localizedFormat(
        "This server provides SSL certificates. Do you want to trust the certificates from %@?",
        "Alert message.", controller.serverDomain);
    form.alert(
            std::move(trustTitle), bind(controller.askForCertificateTrust),
            {AlertButton(Text("Trust", "Button title."), ButtonRole::none, [this] { trustCertificates(); }),
             AlertButton(Text("Don’t Trust", "Button title."), ButtonRole::none,
                         [this] { doNotTrustCertificates(); })},
            localized(
                "You can continue without trusting certificates. Trusting these certificates could allow "
                "unauthorized access to your computer.",
                "Alert message."))
        .dialogSeverity(AlertSeverity::critical);
    form.alert(localized("This server does not provide a secure (SSL) connection. Do you want to continue?",
                         "Alert title."),
               bind(controller.warnAboutNoSSL),
               {AlertButton(Text("Continue", "Button label."), ButtonRole::none,
                            [this] { continueWithoutSSL(); }),
                AlertButton(Text("Cancel", "Button label."), ButtonRole::cancel)},
               localized(
                   "You can continue without a secure connection, which could allow unauthorized access to "
                   "your computer.",
                   "Alert message."))
        .dialogSeverity(AlertSeverity::critical);
    return form;
}

Element ServerDetailView::withPresentations(Element form) {
    auto& controller = serversController;
    form = withAlerts(std::move(form));
    auto addFlag = flag(&ServerDetailView::showAddSheet);
    form.sheet(bind(showAddSheet), [addFlag] {
        return Child<AddServerView>([addFlag] { return std::make_shared<AddServerView>(addFlag); });
    });
    form = errorAlert(form, localized("Unable to add server.", "Alert title."), controller.addServerError,
                      controller.errorMessage);
    // The removal sheet needs its server: without one it is not shown.
    const auto removed = selection();
    const bool critical = isCritical.get();
    form.sheet([this] { return showRemoveSheet.get() && selection() != nullptr; },
               [this] { showRemoveSheet.set(false); },
               [removed, critical, removeFlag = flag(&ServerDetailView::showRemoveSheet)] {
                   return Child<RemoveServerView>([removed, critical, removeFlag] {
                       return std::make_shared<RemoveServerView>(removed, removeFlag, critical);
                   });
               });
    form = errorAlert(form, localized("Unable to remove server.", "Alert title."),
                      controller.removeServerError, controller.errorMessage);
    // A selection lost while the removal sheet is asked for takes the request back.
    return form.onChange<bool>(removed != nullptr, [this](const bool&, const bool& selected) {
        if (!selected)
            showRemoveSheet.set(false);
    });
}

} // namespace pane
