// The password row: "Change…" for one's own account, at once; "Reset…" for
// another user, after an administrator's authentication. A reported reset
// brings the older disk encryption's password along.

#include "ui/Elements.h"
#include "ui/Window.h"
#include "views/AuthenticatedAction.h"
#include "views/UserDetailView.h"

namespace pane {

using namespace ui;

Element UserDetailView::passwordRow() {
    auto& controller = accountsController;
    const auto shown = user.get();
    // Without a shown user, or when the controller hides the row, the result is an empty element,
    // which identitySection() leaves out.
    if (controller.changePasswordHidden.get() || !shown)
        return Element();
    const bool enabled = controller.changePasswordEnabled.get();
    const auto help = controller.changePasswordHelp.get();
    const bool own = isOwnAccount();
    Element button = Button(own ? Text("Change…", "Button title.") : Text("Reset…", "Button title."),
                            [this] { requestPasswordSheet(); })
                         .identifier("password-button")
                         .disabled(!enabled || shown->ssoPasswordSynced.get());
    // Help is added only for a disabled change. A button that is off merely because the single
    // sign-on password is synced gets none; passwordLabel() shows a note for that case.
    if (!enabled)
        button = button.help(help ? help->text : restrictionWording("profile"));
    Binding<bool> presented{[this] { return showPasswordSheet.get(); },
                            [this](bool value) { showPasswordSheet = value; }};
    // The sheet may complete after this view is gone, so the handler holds a weak reference and
    // then drops the response.
    button = changePasswordSheet(
        std::move(button), presented, shown->userRecord(), own,
        [self = weak_from_this()](ChangePasswordResponse response, std::optional<Secret> newPassword) {
            if (const auto view = self.lock())
                view->passwordSheetCompleted(response, newPassword);
        });
    return LabeledRow(passwordLabel(enabled, help), {std::move(button)}).identifier("password-row");
}

// The restriction badge and the sync note are decided independently, so the label can carry
// neither, one or both beneath it.
Element UserDetailView::passwordLabel(bool enabled, const std::optional<StyledText>& help) {
    std::vector<Element> parts{Text("Password", "Label for password.")};
    if (!enabled) {
        RestrictionOptions options;
        // A help text from the controller wins and is shown with a warning symbol; without one,
        // the badge only says who manages the setting.
        if (help) {
            options.symbol = "warning-triangle-filled";
            options.rendering = SymbolRendering::multicolor;
            options.text = help->text;
        } else {
            options.managedBy = accountsController.changePasswordManagedBy.get() == ManagedBy::managedAccount
                                    ? "managedAccount"
                                    : "profile";
        }
        parts.push_back(ManagedRestriction(options).identifier("password-restriction"));
    }
    const auto shown = user.get();
    if (shown && shown->ssoPasswordSynced.get())
        parts.push_back(Verbatim(ssoController.passwordNote.get())
                            .font(Font::subheadline)
                            .foregroundColor(Color::secondary)
                            .identifier("password-note"));
    // A lone label is returned as it is, without a stack around it.
    if (parts.size() == 1)
        return std::move(parts.front());
    return VStack(std::move(parts), Alignment::leading);
}

void UserDetailView::requestPasswordSheet() {
    if (!user.peek())
        return;
    // One's own password needs no administrator: the sheet asks for the old one.
    if (isOwnAccount()) {
        showPasswordSheet = true;
        return;
    }
    // The flag is set in the continuation, not here, so the sheet stays closed unless
    // authenticateThen runs it. The weak reference goes along because the continuation itself
    // captures a bare this.
    authenticateThen(environment().withCurrentWindow, weak_from_this(), [this] { showPasswordSheet = true; });
}

void UserDetailView::passwordSheetCompleted(ChangePasswordResponse response,
                                            const std::optional<Secret>& newPassword) {
    // Any response other than didReset ends here. The password is passed on even when absent,
    // since updateFDE checks for itself the pieces it needs.
    if (response == ChangePasswordResponse::didReset)
        accountsController.updateFDE(user.peek(), newPassword);
}

} // namespace pane
