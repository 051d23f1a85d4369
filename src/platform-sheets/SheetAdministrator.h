#pragma once
// How a sheet that writes as an administrator finds one: the administrator the
// process already holds, else one typed into a prompt over the sheet's window.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Authorization.h"
#include "ui/Binding.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace pane {

class Machine;

// The administrator the process already authenticated as (the pane asks before it
// opens a sheet), while the machine still accepts them; none otherwise.
std::shared_ptr<Authorization> heldAdministrator(const std::shared_ptr<Machine>& machine);

// What of a sheet the prompt reads and sets: the view whose window it covers,
// the error line, the flag that is up while the prompt is, the sheet's control,
// and a token that is gone once the sheet is (the answer may come after it).
struct PromptingSheet {
    const ui::View* view;
    ui::State<std::optional<std::string>>* error;
    ui::State<bool>* prompting;
    const ui::SheetControl* control;
    std::weak_ptr<bool> alive;
};

// Prompts for an administrator over the sheet; `granted` runs with the authorization
// of an accepted name and password. A refused one is told in the error line; a
// cancelled prompt, or a sheet closed or gone by the answer, does nothing.
void promptForAdministrator(const PromptingSheet& sheet, const std::shared_ptr<Machine>& machine,
                            std::function<void(const Authorization&)> granted);

} // namespace pane
