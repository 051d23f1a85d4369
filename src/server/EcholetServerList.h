#pragma once
// The sheet that lists the directory servers found on the local network while
// the search runs, and hands the chosen entry's id to the add-server sheet's
// address field. Either button closes it and stops the search.

#include <optional>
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

    void cancel();
    void choose();

private:
    ui::Element serverList();
    ui::Element accessoryBar() const;

    EcholetServersController& echoletServersController;
    ui::Binding<bool> presented;
    ui::Binding<std::string> selectedDomain;
    ui::State<std::optional<std::string>> selectedServer{std::nullopt};
};

} // namespace pane
