#pragma once
// The advanced-options controller; so far its single instance and the account
// whose advanced attributes were loaded last.

#include "core/Account.h"
#include "foundation/Observation.h"

namespace pane {

class AccountAdvancedController {
public:
    static AccountAdvancedController& shared();
    static bool hasShared();
    static void resetSharedForTesting();

    AccountAdvancedController(const AccountAdvancedController&) = delete;
    AccountAdvancedController& operator=(const AccountAdvancedController&) = delete;

    // Loads the account's advanced attributes for the advanced-options sheets.
    void loadInfo(const AccountRef& account);

    Observed<AccountRef, AccountRefEqual> account{nullptr};

private:
    AccountAdvancedController() = default;
};

} // namespace pane
