#pragma once
// The network-servers sheet: the configured directory servers with their type
// and status, Add and Remove after administrator authentication, the running
// request's progress with its cancel button, the questions and failures of
// adding and removing as critical alerts, and this computer's single sign-on
// row while single sign-on is on. Every list, flag and answer lives in the
// shared controllers; the sheet holds only what it presents.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "server/ServersController.h"
#include "single-sign-on/SSOController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class ServerDetailView final : public ui::View, public std::enable_shared_from_this<ServerDetailView> {
public:
    explicit ServerDetailView(ui::Binding<bool> presented);
    ui::Element body() override;

    // Asks for an administrator over the sheet's window; only on success, back
    // on the main queue and while the sheet lives, runs `then`.
    void authenticate(std::function<void()> then);
    // Whether the removal is critical, then the removal sheet.
    void prepareRemove();
    // The answers to the certificate and the insecure-connection questions.
    void trustCertificates();
    void doNotTrustCertificates();
    void continueWithoutSSL();

    // The listed server equal to the selection, or none.
    ServersController::ServerRef selection() const;

    ServersController& serversController;
    SSOController& ssoController;
    ui::Binding<bool> presented;
    ui::State<ServersController::ServerRef> selectedServer{nullptr};
    ui::State<bool> showAddSheet{false};
    ui::State<bool> showRemoveSheet{false};
    ui::State<bool> isCritical{false};

private:
    ui::Element serverList();
    ui::Element serverRow(const ServersController::Server& server);
    ui::Element accessoryBar();
    ui::Element progressRow();
    ui::Element withPresentations(ui::Element form);
    ui::Element withAlerts(ui::Element form);
    // A binding to one of this sheet's flags that outlives the sheet harmlessly.
    ui::Binding<bool> flag(ui::State<bool> ServerDetailView::*member);
};

} // namespace pane
