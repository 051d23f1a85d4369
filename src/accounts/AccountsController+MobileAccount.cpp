// Preparing the mobile-account sheet, least form.

#include "accounts/AccountsController.h"
#include "foundation/Log.h"

namespace pane {

void AccountsController::prepareForShowingMobileAccount() {
    logDebug("The mobile-home candidates are not loaded yet.");
}

} // namespace pane
