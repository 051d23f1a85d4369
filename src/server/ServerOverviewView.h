#pragma once
// The network account server row of the login options: its label and the
// "Edit…" button that opens the network-servers sheet. The servers' status and
// the sheet's content come with the servers' own views.

#include <memory>

#include "server/ServersController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class ServerOverviewView final : public ui::View {
public:
    explicit ServerOverviewView(ServersController& controller) : serversController(controller) {}
    ui::Element body() override;

    ServersController& serversController;
    ui::State<bool> showDetailView{false};
};

} // namespace pane
