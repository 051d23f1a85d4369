#include "views/DetailView.h"

#include "ui/Elements.h"
#include "views/ButtonLabel.h"

namespace pane {

using namespace ui;

DetailView::DetailView(AccountRef shownAccount)
    : accountsController(AccountsController::shared()), account(std::move(shownAccount)) {}

Element DetailView::body() {
    auto close = [controller = &accountsController] { controller->selectedAccount.set(nullptr); };
    return Form({Section({Verbatim(account ? account->displayName.get() : std::string())})})
        .formStyleGrouped()
        .identifier("detail-sheet")
        .toolbar({ToolbarItem(ToolbarPlacement::cancellationAction,
                              Button(Verbatim(buttonLabel("Cancel")), close)
                                  .keyboardShortcut(KeyboardShortcut::cancelAction())),
                  ToolbarItem(ToolbarPlacement::confirmationAction,
                              Button(Verbatim(buttonLabel("OK")), close)
                                  .keyboardShortcut(KeyboardShortcut::defaultAction()))});
}

} // namespace pane
