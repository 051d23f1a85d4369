#include "single-sign-on/SSOController.h"

namespace pane {

void SSOController::refreshSSOState(User& of) {
    // The stand-in platform registers no user for single sign-on yet.
    of.ssoEnabled = false;
    of.ssoPasswordSynced = false;
}

} // namespace pane
