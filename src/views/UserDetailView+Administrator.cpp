// The administrator and account-reset section: both toggles keep no value,
// show the user's state, and change it only after an administrator's
// authentication.

#include "foundation/Localized.h"
#include "shared/Authentication.h"
#include "ui/Elements.h"
#include "views/AuthenticatedAction.h"
#include "views/UserDetailView.h"

namespace pane {

using namespace ui;

// Tells whether taking administrator rights away is barred. Granting them, or a user who is not an
// administrator, is never locked. Otherwise the logged-in user and the sole administrator are:
// with admins A and B and B logged in, revoking B is locked and revoking A is not; with A alone, A
// is locked whoever is logged in. While `me` is unknown just the sole-administrator test applies.
bool UserDetailView::revocationLocked(const AccountsController& controller, const User& shown, bool isAdmin) {
    if (isAdmin || shown.kind() != Account::Kind::admin)
        return false;
    const auto& current = controller.me.peek();
    if (current && sameAccount(current.get(), &shown))
        return true;
    const auto& admins = controller.admins.peek();
    return admins.size() == 1 && sameAccount(admins.front().get(), &shown);
}

Element UserDetailView::administratorSection() {
    std::vector<Element> rows{administratorToggle()};
    const auto shown = user.get();
    // Read with get(), so the reset row can come and go as the property changes while the section
    // is shown.
    if (shown && shown->hasVelmoraID.get())
        rows.push_back(passwordResetToggle());
    return Section(std::move(rows)).identifier("administrator-section");
}

Element UserDetailView::administratorToggle() {
    auto& controller = accountsController;
    const auto& help = controller.adminToggleHelp.get();
    std::vector<Element> label{Text("Allow this user to administer this computer", "Toggle label.")};
    if (!help.empty())
        label.push_back(Verbatim(help).identifier("admin-toggle-help"));
    // The switch shows the user's kind, not the value just clicked: the setter merely starts
    // authentication, so a cancelled prompt leaves the kind, and with it the switch, unchanged.
    Binding<bool> isOn{[this] {
                           const auto shown = user.get();
                           // The kind is no observed field; the role line changes with it.
                           if (shown)
                               shown->details.get();
                           return shown && shown->kind() == Account::Kind::admin;
                       },
                       [this](bool value) { setAdministrator(value); }};
    // Without help text the label is the single line itself; with it, both lines are stacked.
    Element toggle =
        Toggle(label.size() == 1 ? std::move(label.front()) : VStack(std::move(label), Alignment::leading),
               isOn)
            .toggleStyleSwitch()
            .identifier("admin-toggle")
            .disabled(!controller.adminToggleEnabled.get())
            .help(help);
    // Both dialogs hang on the toggle and each is presented by its own flag, which
    // applyAdministrator sets.
    toggle = restartDialog(parentalControlDialog(std::move(toggle)));
    // The user is read when the task runs, not when the toggle is built. A null user stays null
    // through the cast.
    return toggle.task(
        [this] { accountsController.refreshVelmoraIDInfo(std::static_pointer_cast<Account>(user.peek())); },
        Priority::userInitiated);
}

// Asks before a user with parental controls becomes an administrator. By this point authentication
// has succeeded and nothing has been changed yet; “No” leaves it so.
Element UserDetailView::parentalControlDialog(Element toggle) {
    const auto name = accountsController.editedUserName.get();
    Binding<bool> presented{[this] { return showAdminParentalControlAlert.get(); },
                            [this](bool value) { showAdminParentalControlAlert = value; }};
    std::vector<AlertButton> buttons{AlertButton(Text("Yes", "Button label."), ButtonRole::none,
                                                 [this] {
                                                     // The new value is worked out from the user's kind
                                                     // at the click, since the flag carries none: a
                                                     // standard user gives true, an administrator false.
                                                     const auto shown = user.peek();
                                                     if (shown)
                                                         accountsController.setAdministrator(
                                                             shown, shown->kind() != Account::Kind::admin);
                                                 }),
                                     AlertButton(Text("No", "Button label."), ButtonRole::cancel)};
    return toggle.confirmationDialog(
        localizedFormat("Are you sure you want to allow “%@” to administer this computer?", "Dialog title.",
                        name),
        presented, std::move(buttons),
        localized(
            "This user account has parental controls turned on. If you allow this user to administer the "
            "computer, these limitations will be turned off. For this change to take effect, you must log "
            "out then log in again.",
            "Dialog subtitle."));
}

// Tells that a restart is needed, after the change has been made; its one button merely dismisses
// it. The title names the user unless the account is one's own.
Element UserDetailView::restartDialog(Element toggle) {
    const auto title =
        isOwnAccount()
            ? localized("For this change to take effect, you must restart the computer.", "Dialog title.")
            : localizedFormat(
                  "You must restart the computer for your changes to %@’s administrator settings to "
                  "take effect.",
                  "Dialog title.", accountsController.editedUserName.get());
    Binding<bool> presented{[this] { return showAdminLogOutAlert.get(); },
                            [this](bool value) { showAdminLogOutAlert = value; }};
    return toggle.confirmationDialog(title, presented,
                                     {AlertButton(Text("OK", "Button label."), ButtonRole::cancel)});
}

// Works like the administrator toggle: it shows the user's property, off when there is no user,
// and the setter goes through authentication.
Element UserDetailView::passwordResetToggle() {
    Binding<bool> isOn{[this] {
                           const auto shown = user.get();
                           return shown && shown->allowPasswordResetByVelmoraID.get();
                       },
                       [this](bool value) { setPasswordResetAllowed(value); }};
    return Toggle(Text("Allow user to reset password using Velmora Account", "Toggle label."), isOn)
        .toggleStyleSwitch()
        .identifier("password-reset-toggle");
}

// The weak reference is passed along with the action because the action uses `this`, and the view
// may be gone before the prompt is answered.
void UserDetailView::setAdministrator(bool isAdmin) {
    authenticateThen(environment().withCurrentWindow, weak_from_this(),
                     [this, isAdmin] { applyAdministrator(isAdmin); });
}

// Runs after the prompt and checks everything again from current values, since the user, the
// record and the administrators may have changed meanwhile. The order matters: each test that
// fails returns before the controller is called, and the parental-controls question comes last, so
// it is not asked about a change that would be refused anyway.
void UserDetailView::applyAdministrator(bool isAdmin) {
    const auto shown = user.peek();
    // Both the unlocking name and password must be present; without either one the change is
    // dropped silently.
    if (!shown || !Authentication::unlockUserName || !Authentication::unlockPassword)
        return;
    const auto record = shown->userRecord();
    // An account without a record, or whose record is still that of a new user, is not changed.
    if (!record || record->isNewUser())
        return;
    // The lists may have changed while the prompt was up.
    if (revocationLocked(accountsController, *shown, isAdmin))
        return;
    // Here the method stops with the change not made: “Yes” in the dialog calls the controller
    // itself.
    if (accountsController.needsParentalControlsConfirmation(shown, isAdmin)) {
        showAdminParentalControlAlert = true;
        return;
    }
    accountsController.setAdministrator(shown, isAdmin);
    // The restart notice is for a user who is logged in; for anyone else this assignment sets the
    // flag to false.
    showAdminLogOutAlert = accountsController.isLoggedIn(shown);
}

void UserDetailView::setPasswordResetAllowed(bool allowed) {
    // The wanted value is fixed at the click, but the user is read after authentication.
    authenticateThen(environment().withCurrentWindow, weak_from_this(), [this, allowed] {
        accountsController.toggleVelmoraIDResetPassword(user.peek(), allowed);
    });
}

} // namespace pane
