#pragma once
// The advanced-options controller; so far its single instance and the account
// whose advanced attributes were loaded last.

#include "core/Account.h"
#include "foundation/Observation.h"
#include "foundation/SharedInstance.h"

namespace pane {

class AccountAdvancedController : public SharedInstance<AccountAdvancedController> {
public:
    AccountAdvancedController(const AccountAdvancedController&) = delete;
    AccountAdvancedController& operator=(const AccountAdvancedController&) = delete;

    // Loads the account's advanced attributes for the advanced-options sheets.
    void loadInfo(const AccountRef& account);

    Observed<AccountRef, AccountRefEqual> account{nullptr};

private:
    friend SharedInstance<AccountAdvancedController>;
    AccountAdvancedController() = default;
};

} // namespace pane
