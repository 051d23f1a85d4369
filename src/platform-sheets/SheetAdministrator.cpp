/*
 * Finds an administrator for a sheet that is about to write. heldAdministrator() offers the one
 * already held, and promptForAdministrator() asks for a name and password and passes the resulting
 * authorization to a callback. The answer may arrive after the sheet is gone, so the callback
 * tests the alive token before it uses the sheet's pointers.
 */
#include "platform-sheets/SheetAdministrator.h"

#include "platform/AdministratorPrompt.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/PromptPresenter.h"

namespace pane {

using namespace ui;

std::shared_ptr<Authorization> heldAdministrator(const std::shared_ptr<Machine>& machine) {
    if (!AuthenticationConfiguration::hasShared())
        return nullptr;
    auto held = AuthenticationConfiguration::shared().heldAuthorization();
    // The held authorization is checked against the machine on each call, so one that it no longer
    // accepts is not handed out.
    return held && DirectoryAdministration(machine).administrator(*held) ? held : nullptr;
}

void promptForAdministrator(const PromptingSheet& sheet, const std::shared_ptr<Machine>& machine,
                            std::function<void(const Authorization&)> granted) {
    auto* presenter = PromptPresenter::current();
    if (!presenter) {
        sheet.error->set(std::string("No administrator can be asked for here."));
        return;
    }
    // Stays empty when the view has no window; the request then names none.
    std::optional<int> windowNumber;
    sheet.view->environment().withCurrentWindow([&](std::shared_ptr<Window> window) {
        if (window)
            windowNumber = window->number();
    });
    const PromptRequest request = administratorPromptRequest(machine, windowNumber, "OK");
    // Raised before present(), so that an answer given during that call can still lower it.
    sheet.prompting->set(true);
    sheet.error->set(std::nullopt);
    presenter->present(request, [sheet, machine, granted = std::move(granted)](PromptAnswer answer) {
        if (!sheet.alive.lock())
            return;
        // Lowered ahead of the checks below, so a cancelled or refused prompt does not leave the
        // flag up.
        sheet.prompting->set(false);
        if (answer.cancelled || !sheet.control->isOpen())
            return;
        const auto authorization =
            DirectoryAdministration(machine).authorize(answer.userName, answer.password);
        // The result has two layers, an error or an empty value inside; both end in the same
        // refusal text.
        if (!authorization || !*authorization) {
            sheet.error->set(std::string(administratorRefusal));
            return;
        }
        granted(**authorization);
    });
}

} // namespace pane
