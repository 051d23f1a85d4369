#pragma once
// The network users' options sheet's content: whether all network users may
// log in at the login window or only the listed ones, and the list with its
// "Add" and "Remove". It keeps no login state: it shows the login controller's
// and calls it after administrator authentication.

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "login/LoginController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class NetworkAccountsView final : public ui::View, public std::enable_shared_from_this<NetworkAccountsView> {
public:
    NetworkAccountsView() : loginController(LoginController::shared()) {}
    ui::Element body() override;

    LoginController& loginController;
    // The ids of the selected rows.
    ui::State<std::set<std::string>> selectedAccounts{std::set<std::string>{}};

    void changeType(LoginController::AllowedNetworkAccountType type);
    void add();
    void remove();

private:
    ui::Element typePicker();
    ui::Element accountList();
    ui::Element accessoryBar();
    // Asks for an administrator over the sheet's window, then runs `action`
    // with that window on the main queue.
    void withAuthenticatedWindow(std::function<void(const std::shared_ptr<ui::Window>&)> action);
};

} // namespace pane
