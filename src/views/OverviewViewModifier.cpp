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
    auto openSheet = [selected, user = showUserAdvancedView, group = showGroupAdvancedView] {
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
    return ui::Group({std::move(content)})
        .infoAction([selected] { AccountsController::shared().selectedAccount.set(selected); })
        .contextMenu({Button(Text("Advanced Options…", "Menu item title."), advanced)});
}

} // namespace pane
