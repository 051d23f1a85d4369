#pragma once
// The network account server row of the login options: the servers' overall
// status as a coloured dot and a summary, and "Edit…", which opens the
// network-servers sheet without asking for authentication.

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
