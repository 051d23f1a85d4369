/*
 * Wraps a finished account row with its controls, or with a spinner alone while the account is
 * being deleted. The info button selects the account in the shared controller directly; the menu
 * entry goes through authentication, loads the account's advanced options and then raises the flag
 * of the user or the group sheet.
 */
#include "views/OverviewViewModifier.h"

#include "accounts/AccountsController.h"
#include "advanced-options/AccountAdvancedController.h"
#include "ui/Elements.h"
#include "views/AuthenticatedAction.h"

namespace pane {

using namespace ui;

Element OverviewViewModifier::body(Element content) const {
    if (account->pendingDeletion.get())
        return HStack({std::move(content), Spacer(),
                       ProgressView().controlSize(ControlSize::small).identifier("deletion-progress")});
    auto selected = account;
    // Captures the account and copies of the bindings rather than `this`, so the closure does not
    // need this modifier to live on until the prompt is answered.
    auto openSheet = [selected, user = showUserAdvancedView, group = showGroupAdvancedView] {
        // Loading is asked for before a flag is raised, so the sheet is not presented ahead of the
        // request for its account.
        AccountAdvancedController::shared().loadInfo(selected);
        const auto kind = selected->kind();
        if (Account::isUserKind(kind))
            user.set(true);
        else if (kind == Account::Kind::group)
            group.set(true);
    };
    auto advanced = [window = withCurrentWindow, lifetime = owner, openSheet] {
        authenticateThen(window, lifetime, openSheet);
    };
    const auto kind = account->kind();
    // For kinds other than users and groups the menu stays empty.
    std::vector<Element> menu;
    if (Account::isUserKind(kind) || kind == Account::Kind::group)
        menu.push_back(Button(Text("Advanced Options…", "Menu item title."), advanced));
    // The whole row, to its full width, takes clicks and the menu.
    return ui::Group({std::move(content)})
        .infoAction([selected] { AccountsController::shared().selectedAccount.set(selected); })
        .frameFilling(Alignment::leading)
        .contentShape("rectangle")
        .contextMenu(std::move(menu));
}

} // namespace pane
