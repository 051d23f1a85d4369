#include "advanced-options/AccountAdvancedController.h"

namespace pane {

void AccountAdvancedController::loadInfo(const AccountRef& loaded) {
    account.set(loaded);
}

} // namespace pane
