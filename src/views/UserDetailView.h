#pragma once
// The user's section of the detail sheet: the picture, the full name and the
// password button; whether the user may administer the computer and reset the
// password with the maker's online account; the mobile-account row; the single
// sign-on rows. It keeps no account data: it shows the controllers' observed
// state and calls their operations, every privileged one after an
// administrator's authentication (not one's own password, whose old one
// stands in). While its first section is on screen it lends the controller
// its password action, which a deep link runs.

#include <memory>
#include <optional>
#include <string>

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "foundation/Secret.h"
#include "platform-sheets/ChangePasswordSheet.h"
#include "single-sign-on/SSOController.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class UserDetailView final : public ui::View, public std::enable_shared_from_this<UserDetailView> {
public:
    explicit UserDetailView(std::shared_ptr<User> shownUser);
    ui::Element body() override;

    // The password button's action, also lent to the controller while shown.
    void requestPasswordSheet();
    void passwordSheetCompleted(ChangePasswordResponse response, const std::optional<Secret>& newPassword);
    // The toggles' setters: each asks for an administrator first.
    void setAdministrator(bool isAdmin);
    void setPasswordResetAllowed(bool allowed);
    void showMobileAccount();

    // The shown user is the logged-in user's own account (by record; none
    // while the logged-in user is not known).
    bool isOwnAccount() const;
    // Taking the rights away from the logged-in administrator or from the only
    // one in the list is refused, however the toggle got there.
    static bool revocationLocked(const AccountsController& controller, const User& user, bool isAdmin);

    AccountsController& accountsController;
    SSOController& ssoController;
    ui::State<std::shared_ptr<User>> user;
    ui::State<bool> userNameFocused{false};
    ui::State<bool> showAvatarPicker{false};
    ui::State<bool> showPasswordSheet{false};
    ui::State<bool> showAdminParentalControlAlert{false};
    ui::State<bool> showAdminLogOutAlert{false};
    ui::State<bool> showMobileHomeView{false};

private:
    ui::Element identitySection();
    ui::Element pictureHeader();
    ui::Element fullNameRow();
    ui::Element passwordRow();
    ui::Element passwordLabel(bool enabled, const std::optional<StyledText>& help);
    void lendPasswordAction();
    void takeBackPasswordAction();

    ui::Element administratorSection();
    ui::Element administratorToggle();
    ui::Element parentalControlDialog(ui::Element toggle);
    ui::Element restartDialog(ui::Element toggle);
    ui::Element passwordResetToggle();
    void applyAdministrator(bool isAdmin);

    ui::Element mobileAccountSection();
    ui::Element singleSignOnSection();
};

} // namespace pane
