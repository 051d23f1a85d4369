#pragma once
// The sheet that confirms removing a directory server or unbinding from an
// Active Directory domain, with stronger texts and the safe button as the
// default when the server holds the logged-in user's record.

#include <memory>
#include <string>

#include "server/ServersController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class RemoveServerView final : public ui::View {
public:
    RemoveServerView(std::shared_ptr<ServersController::Server> server, ui::Binding<bool> presented,
                     bool isCritical);
    ui::Element body() override;

private:
    ui::Element header() const;
    ui::Element actionButton();
    ui::Element safeButton();
    bool activeDirectory() const;
    void clearFields();

    ServersController& serversController;
    std::shared_ptr<ServersController::Server> server;
    ui::Binding<bool> presented;
    ui::State<bool> isCritical;
    ui::State<std::string> userName{""};
    ui::State<std::string> password{""};
};

} // namespace pane
