/*
 * Counts running operations under keys such as "+U" and ties the host's transaction to them.
 * begin() opens a transaction when nothing runs; end() closes it when the last of its operation
 * finishes, then either opens one for the other operation or runs finalize. Each end() must pair
 * with an earlier begin() of the same operation and type.
 */
#include "core/PendingTransactionModel.h"

#include "core/AccountsService.h"
#include "foundation/Localized.h"

namespace pane {

PendingTransactionModel::PendingTransactionModel() = default;

std::string PendingTransactionModel::key(Operation operation, AccountType type) {
    return std::string(operation == Operation::addition ? "+" : "-") +
           (type == AccountType::user ? "U" : "G");
}

std::int64_t PendingTransactionModel::count(const std::string& key) const {
    auto it = countDictionary_.find(key);
    return it == countDictionary_.end() ? 0 : it->second;
}

std::int64_t PendingTransactionModel::total(Operation operation) const {
    return count(key(operation, AccountType::user)) + count(key(operation, AccountType::group));
}

std::string PendingTransactionModel::reason(Operation operation) {
    if (operation == Operation::deletion)
        return localized("Rostrel settings is deleting an account.",
                         "Alert info text when deleting an account.");
    return localized("Rostrel settings is adding an account.", "Alert info text when adding an account.");
}

void PendingTransactionModel::publishCounts() {
    // These literals must match what key() builds; a misspelt one would read as 0.
    additionCount = count("+U") + count("+G");
    deletionCount = count("-U") + count("-G");
    userAdditionCount = count("+U");
    groupAdditionCount = count("+G");
}

void PendingTransactionModel::begin(Operation operation, AccountType type) {
    // Tested before the count goes up; afterwards it could not be zero and no transaction would
    // open.
    if (additionCount.peek() == 0 && deletionCount.peek() == 0) {
        if (auto host = AccountsService::shared().serviceHost())
            host->openTransaction(reason(operation), std::nullopt);
    }
    countDictionary_[key(operation, type)] += 1;
    publishCounts();
}

void PendingTransactionModel::end(Operation operation, AccountType type) {
    countDictionary_[key(operation, type)] -= 1;
    publishCounts();
    if (total(operation) != 0)
        return;
    auto host = AccountsService::shared().serviceHost();
    if (host)
        host->closeTransaction();
    const Operation other = operation == Operation::addition ? Operation::deletion : Operation::addition;
    // With one addition and one deletion running, the deletion's end closes the transaction and
    // opens it again with the addition's reason; finalize waits for the addition.
    if (total(other) >= 1) {
        if (host)
            host->openTransaction(reason(other), std::nullopt);
        return;
    }
    if (finalize) {
        // Taken out of the field first, so an end() reached from inside the call cannot run it a
        // second time.
        auto run = std::move(finalize);
        finalize = nullptr;
        run();
    }
    finalize = nullptr;
}

} // namespace pane
