// The guest's state as the lists show it.

#include "accounts/AccountsController.h"
#include "core/SharedPointsManager.h"
#include "foundation/Localized.h"
#include "platform/SystemServices.h"

namespace pane {

void AccountsController::updateGuestState() {
    if (createLocalUserManaged.peek() || guestManaged.peek()) {
        guestToggleHelp = std::nullopt;
    } else {
        const auto current = me.peek();
        if (current && current->kind() == Account::Kind::guest)
            guestToggleHelp =
                StyledText{localized("You cannot disable guest user.", "Help text for toggle.")};
        else
            guestToggleHelp = std::nullopt;
    }
    updateGuestLoginState();
    updateGuestParentalControlState();
    guestKWRState = SharedPointsManager::sharedManager().isKWRGuestAccessEnabled();
    if (const auto guestUser = guest.peek())
        guestUser->details = details(*guestUser);
}

void AccountsController::updateGuestLoginState() {
    const auto guestUser = guest.peek();
    guestState = guestUser && guestUser->userRecord() && guest_configuration::guestLoginEnabled();
}

void AccountsController::updateGuestParentalControlState() {
    const auto guestUser = guest.peek();
    const auto record = guestUser ? guestUser->userRecord() : nullptr;
    guestParentalControlState = record && guest_configuration::familySettings(*record).has_value();
}

} // namespace pane
