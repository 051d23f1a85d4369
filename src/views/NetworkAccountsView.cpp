/*
 * Shows the login controller's network-login setting and account list, and routes changes to them
 * through an administrator prompt. Rendering reads the controller's properties; the picker, Add
 * and Remove end in withAuthenticatedWindow, which runs their action once authentication is done.
 * The state kept here is the set of selected row ids, which the list writes, the Remove button's
 * enabling reads and remove() passes on.
 */
#include "views/NetworkAccountsView.h"

#include "platform/IdentityPicker.h"
#include "ui/Elements.h"
#include "ui/Window.h"
#include "views/AuthenticatedAction.h"
#include "views/ButtonLabel.h"

namespace pane {

using namespace ui;
using Type = LoginController::AllowedNetworkAccountType;

Element NetworkAccountsView::body() {
    return ui::Group({Section({typePicker()}), Section({accountList(), accessoryBar()})})
        .identifier("network-accounts");
}

Element NetworkAccountsView::typePicker() {
    auto* login = &loginController;
    // Choosing a row does not set the property: the setter asks for authentication, and the getter
    // goes on returning the controller's type until the controller changes it.
    Binding<Type> selection([login] { return login->allowedNetworkAccountType.get(); },
                            [this](Type type) { changeType(type); });
    std::vector<PickerOption<Type>> options;
    options.emplace_back(Type::all, Text("All network users", "Radio button label."), false, "all");
    options.emplace_back(Type::selected, Text("Only these network users", "Radio button label."), false,
                         "selected");
    return Picker(Text("Allow these network users to log in at login window", "Picker label."), selection,
                  std::move(options))
        .pickerStyle(PickerStyle::inlineRadio)
        .identifier("network-accounts-type");
}

Element NetworkAccountsView::accountList() {
    std::vector<Element> rows;
    const auto& accounts = loginController.allowedNetworkAccounts.get();
    if (accounts.empty())
        rows.push_back(Text("No Accounts", "Placeholder text for empty list.")
                           .frameFilling(Alignment::center)
                           .foregroundColor(Color::secondary)
                           .id("no-accounts"));
    // The account's id serves as the row's id, so selectedAccounts holds ids, and those are what
    // removeNetworkAccounts receives.
    for (const auto& account : accounts)
        rows.push_back(Verbatim(account.name).id(account.id));
    return List(bind(selectedAccounts), std::move(rows)).identifier("network-accounts-list");
}

Element NetworkAccountsView::accessoryBar() {
    Element add = Button(Label(Verbatim(buttonLabel("Add")), "plus"), [this] {
                      this->add();
                  }).identifier("network-accounts-add");
    Element remove = Button(Label(Verbatim(buttonLabel("Remove")), "minus"), [this] { this->remove(); })
                         .identifier("network-accounts-remove")
                         .disabled(selectedAccounts.get().empty());
    std::vector<Element> trailing{remove};
    if (loginController.showProgress.get()) {
        trailing.push_back(Spacer());
        trailing.push_back(
            ProgressView().controlSize(ControlSize::small).identifier("network-accounts-progress"));
    }
    return HStack({add, HStack(std::move(trailing), Alignment::center)}).identifier("network-accounts-bar");
}

void NetworkAccountsView::withAuthenticatedWindow(
    std::function<void(const std::shared_ptr<Window>&)> action) {
    // This callback captures `action` by reference and so must run before the method returns. The
    // inner one runs after the prompt, so it holds its own copy.
    environment().withCurrentWindow([&](std::shared_ptr<Window> window) {
        // The window is held weakly while the prompt is up: a window destroyed meanwhile reaches
        // the action as null, which each action has to expect.
        authenticateThen(CurrentWindowAction(window), weak_from_this(),
                         [action, weak = std::weak_ptr<Window>(window)] { action(weak.lock()); });
    });
}

void NetworkAccountsView::changeType(Type type) {
    // Picking the type already in force ends here, without a prompt.
    if (type == loginController.allowedNetworkAccountType.peek())
        return;
    withAuthenticatedWindow([this, type](const std::shared_ptr<Window>& window) {
        loginController.window = window;
        loginController.setAllowedNetworkAccountType(type);
    });
}

void NetworkAccountsView::add() {
    withAuthenticatedWindow([this](const std::shared_ptr<Window>& window) {
        loginController.window = window;
        // With no window left there is nothing to run the picker over, so the request is dropped.
        const auto shown = loginController.window.lock();
        if (!shown)
            return;
        // The completion captures nothing of this view and reaches the controller through
        // shared(), so it does not depend on the view being alive.
        loginController.identityPicker().runModalForWindow(
            *shown, [](int response) { LoginController::shared().addIdentities(response); });
    });
}

void NetworkAccountsView::remove() {
    // The selection is read after authentication, so what counts is the rows selected then, not
    // those at the click.
    withAuthenticatedWindow([this](const std::shared_ptr<Window>&) {
        loginController.removeNetworkAccounts(selectedAccounts.peek());
    });
}

} // namespace pane
