#pragma once
// The central accounts controller: so far it owns the pending-transaction
// counter and takes deep links.

#include <memory>
#include <string>
#include <vector>

#include "core/PendingTransactionModel.h"

namespace pane {

class AccountsController {
public:
    static AccountsController& shared();
    static bool hasShared();
    static void resetSharedForTesting();

    PendingTransactionModel pendingTransaction;

    void revealElement(const std::string& key);
    std::vector<std::string> revealedKeys;

    // Whether the login controller already existed when this one was made.
    bool loginControllerExistedAtCreation = false;

    AccountsController();
};

} // namespace pane
