#pragma once
// The add-server sheet: the address of a directory server or an Active
// Directory domain and, when the server needs them, the computer ID and the
// credentials. Every edit goes straight into the shared controller, which
// decides what the form needs; confirming hands the controller a way to open
// the sheet again and starts the addition.

#include <memory>
#include <string>

#include "server/EcholetServersController.h"
#include "server/ServersController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class AddServerView final : public ui::View, public std::enable_shared_from_this<AddServerView> {
public:
    explicit AddServerView(ui::Binding<bool> presented);
    ui::Element body() override;

    void confirm();

    ServersController& serversController;
    EcholetServersController& echoletServersController;
    ui::Binding<bool> presented;
    ui::State<std::string> serverDomain{""};
    ui::State<bool> showEcholetServers{false};
    ui::State<std::string> clientID{""};
    ui::State<std::string> userName{""};
    ui::State<std::string> password{""};

private:
    ui::Element addressSection();
    ui::Element credentialsSection();
    ui::Element footer();
    void fillFromController();
    void installClientIDClosure();
    // A binding to one of this sheet's fields that outlives the sheet harmlessly.
    template <typename T> ui::Binding<T> field(ui::State<T> AddServerView::*member);

    bool onScreen_ = false;
    // Asked to open again while still on screen: opens once it has closed.
    bool reopenWhenGone_ = false;
};

} // namespace pane
