// The guest user: its state for the guest's detail sheet, its three toggles and
// the profile locks on the guest and on creating local users.

#include "accounts/AccountsController.h"
#include "core/SharedPointsManager.h"
#include "foundation/Localized.h"
#include "platform/RecordAdministration.h"
#include "platform/SystemServices.h"

namespace pane {

namespace {
// Keeps the process from being ended suddenly for as long as it lives, so the
// switch is turned back on however the work ends.
class SuddenTerminationHold {
public:
    SuddenTerminationHold() { sudden_termination::disable(); }
    ~SuddenTerminationHold() { sudden_termination::enable(); }
    SuddenTerminationHold(const SuddenTerminationHold&) = delete;
    SuddenTerminationHold& operator=(const SuddenTerminationHold&) = delete;
};
} // namespace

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

void AccountsController::setGuestEnabled(bool enabled) {
    const SuddenTerminationHold hold;
    const auto guestUser = guest.peek();
    if (!guestUser)
        return;
    // The platform's answers are not shown: the states below are read back.
    const auto authorization = record_administration::heldAuthorization();
    if (guestUser->userRecord()) {
        if (guest_configuration::guestLoginEnabled() != enabled)
            guest_configuration::setGuestLoginEnabled(*authorization, enabled);
    } else if (enabled) {
        guest_configuration::createGuestAccount(*authorization);
        guest_configuration::setGuestLoginEnabled(*authorization, true);
        UserRecordRef made;
        for (const auto& record : UserRecord::allLocalUsers()) {
            if (record && record->isGuestUser()) {
                made = record;
                break;
            }
        }
        guestUser->setBacking(made);
    }
    updateGuestLoginState();
    guestUser->details = details(*guestUser);
}

void AccountsController::updateGuestLoginState() {
    const auto guestUser = guest.peek();
    guestState = guestUser && guestUser->userRecord() && guest_configuration::guestLoginEnabled();
}

void AccountsController::setGuestParentalControls(bool enabled) {
    const auto guestUser = guest.peek();
    if (!guestUser)
        return;
    const auto settings = enabled ? guest_configuration::defaultFamilySettings() : std::nullopt;
    if (const auto record = guestUser->userRecord())
        guest_configuration::setFamilySettings(*record_administration::heldAuthorization(), *record,
                                               settings);
    updateGuestParentalControlState();
    guestUser->details = details(*guestUser);
}

void AccountsController::updateGuestParentalControlState() {
    const auto guestUser = guest.peek();
    const auto record = guestUser ? guestUser->userRecord() : nullptr;
    // Any settings count as a limit, even an empty set of them.
    guestParentalControlState = record && guest_configuration::familySettings(*record).has_value();
}

void AccountsController::setGuestKWRAccess(bool enabled) {
    const auto guestUser = guest.peek();
    if (!guestUser || enabled == guestKWRState.peek())
        return;
    auto& sharing = SharedPointsManager::sharedManager();
    sharing.setKWRGuestAccessEnabled(enabled);
    // Read back: a change the platform refused shows the old state.
    guestKWRState = sharing.isKWRGuestAccessEnabled();
    guestUser->details = details(*guestUser);
}

void AccountsController::applyManagedGuestState(bool managed, std::optional<bool> state) {
    if (!usersLoaded) {
        // Kept until the users are loaded, so a locked guest never looks editable.
        pendingManagedGuestState_ = ManagedGuestState{managed, state};
        return;
    }
    pendingManagedGuestState_.reset();
    guestManaged = managed;
    if (state)
        guestState = *state;
    updateGuestState();
}

void AccountsController::applyPendingManagedGuestState() {
    if (const auto pending = pendingManagedGuestState_)
        applyManagedGuestState(pending->managed, pending->state);
}

void AccountsController::setCreateLocalUserManaged(bool forced, bool allowed) {
    const bool locked = forced && !allowed;
    createLocalUserManaged = locked;
    createLocalUserHelp =
        locked ? localized("This setting has been configured by a profile.", "") : std::string();
    if (usersLoaded)
        updateGuestState();
}

} // namespace pane
