/*
 * Builds the pane's form from the shared controllers: users, groups, login options and a help
 * button. Each account becomes a lazily built row whose overview can open the advanced sheets
 * through flags kept in this view. The login-options section also carries the presentations that
 * belong to no single row: the detail sheet, the add sheets and the alerts. Most of these follow
 * controller state, so a controller opens one by changing its value, and closing it writes back
 * through the binding.
 */
#include "views/AccountsView.h"

#include "accounts/AccountsController.h"
#include "advanced-options/AccountAdvancedController.h"
#include "advanced-options/AdvancedViewModifiers.h"
#include "core/ManagedPreferencesController.h"
#include "core/PreferencesController.h"
#include "foundation/Localized.h"
#include "login/LoginController.h"
#include "platform/HelpViewer.h"
#include "server/ServersController.h"
#include "single-sign-on/SSOController.h"
#include "ui/Elements.h"
#include "views/DetailView.h"
#include "views/OverviewView.h"
#include "views/OverviewViewModifier.h"

namespace pane {

using namespace ui;

// Members are initialized in the order the class declares them, not the order written here.
// `pendingTransaction` refers to a member of the accounts controller, so `accountsController` must
// stay declared before it.
AccountsView::AccountsView()
    : accountsController(AccountsController::shared()),
      advancedController(AccountAdvancedController::shared()), loginController(LoginController::shared()),
      serversController(ServersController::shared()), ssoController(SSOController::shared()),
      preferencesController(PreferencesController::shared()),
      managedPreferencesController(ManagedPreferencesController::shared()),
      pendingTransaction(accountsController.pendingTransaction) {}

Element AccountsView::body() {
    std::vector<Element> content{usersSection()};
    // Without groups the section is left out altogether, and usersSection changes its layout to
    // match.
    if (!accountsController.groups.get().empty())
        content.push_back(groupsSection());
    // The sheets and alerts hang on this section: opening one renders it alone.
    content.push_back(Part([this] { return loginOptionsSection(); }).id("login-options-part"));
    content.push_back(
        HStack({Spacer(), HelpButton([] { help_viewer::openHelpAnchor(helpAnchor); })}).id("footer"));
    return Form(std::move(content)).formStyleGrouped();
}

// Two layouts. With groups, the section has a title and ends in an add-user row. Without them it
// has no title, and addAccountsRow serves as its footer.
Element AccountsView::usersSection() {
    const bool hasGroups = !accountsController.groups.get().empty();
    std::vector<Element> rows;
    for (const auto& user : accountsController.users.get())
        rows.push_back(accountRow(user));
    if (hasGroups)
        rows.push_back(addUserRow());
    Element section = Section(std::move(rows), hasGroups ? Text("Users", "Section title.") : Element(),
                              hasGroups ? Element() : addAccountsRow())
                          .id("users");
    // The modifier wraps the whole section, while accountRow hands the same flag to every row: a
    // row turns it on, and the state is shared by all of them.
    return UserAdvancedViewModifier{bind(showUserAdvancedView), {}}.body(section);
}

Element AccountsView::groupsSection() {
    std::vector<Element> rows;
    for (const auto& group : accountsController.groups.get())
        rows.push_back(accountRow(group));
    rows.push_back(addGroupRow());
    Element section = Section(std::move(rows), Text("Groups", "Section title.")).id("groups");
    return GroupAdvancedViewModifier{bind(showGroupAdvancedView), {}}.body(section);
}

// A null account gives an empty element. Otherwise the GUID identifies the row, both for the lazy
// wrapper and for the built content, so the two must use the same string.
Element AccountsView::accountRow(const AccountRef& account) {
    if (!account)
        return Element();
    // A record-less guest has no GUID; it is the only one.
    const std::string identity = account->id.get().value_or("guest");
    // Built when the row is realized: of a long list, only the rows near the viewport are.
    return LazyRow(identity, [this, account, identity] {
        // The first function makes the overview for the account; the second points an existing
        // overview at the account given now, so a kept view does not go on showing an old one.
        Element header =
            ObservedChild<OverviewView>([account] { return std::make_shared<OverviewView>(account); },
                                        [account](OverviewView& view) { view.account.set(account); })
                .id("header");
        return OverviewViewModifier{account, bind(showUserAdvancedView), bind(showGroupAdvancedView),
                                    environment().withCurrentWindow, weak_from_this()}
            .body(header)
            .id(identity);
    });
}

// Each step wraps the section returned by the one before, so its result must be carried on. The
// bindings capture pointers to the controllers, not the view.
Element AccountsView::loginOptionsSection() {
    auto* controller = &accountsController;
    auto* mobile = &accountsController.mobileSettings;
    Element section =
        Section(loginOptions())
            .id("login-options")
            .task([servers = &serversController] { servers->startUpdating(); }, Priority::userInitiated)
            .sheet<AccountRef>(
                Binding<AccountRef>(
                    [controller] { return controller->selectedAccount.get(); },
                    [controller](AccountRef account) { controller->selectedAccount.set(account); }),
                [](const AccountRef& account) {
                    return Child<DetailView>([account] { return std::make_shared<DetailView>(account); });
                });
    section = attachAddSheets(section);

    section = section.alert(
        localized("There isn’t enough free disk space to create a new user account.", "Alert title."),
        bind(showInsufficientDiskSpaceAlert), {}, diskSpaceAlertMessage());

    // Read on every render, also while no deletion has failed. The title then gets an empty name
    // and the message is absent, which does not matter because the alert's own flag is false.
    const auto failed = accountsController.failedToDeleteAccount.get();
    const auto message = accountsController.deleteAccountErrorMessage.get();
    section = section.alert(
        localizedFormat("Unable to delete the user account %@",
                        "Alert message text. Param is localized user name.",
                        failed ? failed->displayName.get() : std::string()),
        Binding<bool>([controller] { return controller->showDeleteAccountError.get(); },
                      [controller](bool shown) { controller->showDeleteAccountError.set(shown); }),
        {}, message ? std::optional<std::string>(message->text) : std::nullopt);

    // The error number is also the flag: 5 shows the alert with 5 in its title, and dismissing it
    // writes 0, which makes the binding false again.
    return section.alert(
        localizedFormat(
            "Could not log out (error: %lld). Please log out manually for the change to take effect.",
            "Alert title. Param is localized error description.", std::to_string(mobile->logoutError.get())),
        Binding<bool>([mobile] { return mobile->logoutError.get() != 0; },
                      [mobile](bool) {
                          // Any write to the binding clears the error, whatever its value; the
                          // check avoids setting 0 over 0.
                          if (mobile->logoutError.peek() != 0)
                              mobile->logoutError.set(0);
                      }));
}

} // namespace pane
