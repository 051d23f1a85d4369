#include "single-sign-on/SSOController.h"

#include "foundation/Scheduler.h"

namespace pane {

void SSOController::refreshSSOState(User& of) {
    // The stand-in platform registers no user for single sign-on yet.
    of.ssoEnabled = false;
    of.ssoPasswordSynced = false;
}

void SSOController::UserField::set(std::shared_ptr<User> user) {
    field_.set(std::move(user));
    Task::onMain([owner = owner_.weak_from_this()] {
        if (const auto controller = owner.lock())
            controller->updateUserSSOStatus();
    });
}

void SSOController::updateUserSSOStatus() {
    ++userStatusUpdates_;
    if (const auto shown = user.peek())
        refreshSSOState(*shown);
}

} // namespace pane
