#pragma once
// The guest's section of the detail sheet: its picture and name, and the three
// switches (guest login, the adult-websites limit, shared folders). The
// switches keep no value: each shows the controller's property and changes it
// only after an administrator's authentication, then registers its undo with
// the host. An undo asks again and never reaches the view, which may be gone.

#include <functional>
#include <memory>

#include "accounts/AccountsController.h"
#include "core/Account.h"
#include "ui/Binding.h"
#include "ui/View.h"

namespace pane {

class GuestDetailView final : public ui::View, public std::enable_shared_from_this<GuestDetailView> {
public:
    explicit GuestDetailView(AccountRef guestAccount);
    ui::Element body() override;

    AccountsController& accountsController;
    ui::State<AccountRef> guest;
    // Shared with the undo actions, which outlive the view.
    std::shared_ptr<ui::State<bool>> showProgress = std::make_shared<ui::State<bool>>(false);
    // The current-window action and the host's undo proxy are the view's
    // environment (environment().withCurrentWindow, environment().undoProxy).

    // A profile sets the guest, the pane is used as the guest, or a profile
    // forbids local users. Unknown while the logged-in user is not known.
    static bool guestLoginLocked(const AccountsController& controller);

    // One of the three switches: what it changes and what locks it.
    struct Switch {
        std::function<bool(const AccountsController&)> oldValue;
        std::function<void(AccountsController&, bool)> apply;
        std::function<bool(const AccountsController&)> locked;
        const char* nameWhenOn;
        const char* nameWhenOff;
        bool showsProgress;
    };
    static const Switch& guestLoginSwitch();
    static const Switch& parentalControlSwitch();
    static const Switch& kwrAccessSwitch();

private:
    ui::Element identitySection();
    ui::Element guestLoginSection(bool locked);
    ui::Element guestAccessSection();

    void setGuestEnabled(bool enabled);
    void setGuestParentalControl(bool enabled);
    void setGuestKWRAccess(bool enabled);
    void change(const Switch& which, bool newValue);
};

} // namespace pane
