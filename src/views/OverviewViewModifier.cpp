#include "views/OverviewViewModifier.h"

#include "accounts/AccountsController.h"
#include "advanced-options/AccountAdvancedController.h"
#include "shared/Authentication.h"
#include "ui/Elements.h"
#include "ui/Window.h"

namespace pane {

using namespace ui;

Element OverviewViewModifier::body(Element content) const {
    if (account->pendingDeletion.get())
        return HStack({std::move(content), Spacer(),
                       ProgressView().controlSize(ControlSize::small).identifier("deletion-progress")});
    auto selected = account;
    auto advanced = [selected, user = showUserAdvancedView, group = showGroupAdvancedView,
                     window = withCurrentWindow] {
        window([&](std::shared_ptr<Window> shown) {
            Authentication::perform({Authentication::Options::allowBiometrics}, nullptr, shown.get(),
                                    [selected, user, group](AuthResult result) {
                                        if (result != AuthResult::succeeded)
                                            return;
                                        Task::onMain([selected, user, group] {
                                            AccountAdvancedController::shared().loadInfo(selected);
                                            const auto kind = selected->kind();
                                            if (Account::isUserKind(kind))
                                                user.set(true);
                                            else if (kind == Account::Kind::group)
                                                group.set(true);
                                        });
                                    });
        });
    };
    return ui::Group({std::move(content)})
        .infoAction([selected] { AccountsController::shared().selectedAccount.set(selected); })
        .contextMenu({Button(Text("Advanced Options…", "Menu item title."), advanced)});
}

} // namespace pane
