#pragma once
// The sheet that lists the directory servers found on the local network;
// "Select" writes the chosen one's address. A least form: it lists none.

#include <string>

#include "server/EcholetServersController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class EcholetServerList final : public ui::View {
public:
    EcholetServerList(EcholetServersController& controller, ui::Binding<bool> presented,
                      ui::Binding<std::string> selectedDomain);
    ui::Element body() override;

private:
    EcholetServersController& controller_;
    ui::Binding<bool> presented_;
    ui::Binding<std::string> selectedDomain_;
};

} // namespace pane
