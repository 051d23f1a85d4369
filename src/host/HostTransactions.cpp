/*
 * Counts open transactions and stop signals under one mutex to decide when the program may quit.
 * The callback runs after the lock is released, so it can call back into this object without a
 * deadlock.
 */
#include "host/HostTransactions.h"

#include "foundation/Log.h"

namespace pane {

void HostTransactions::openTransaction(const std::string& reason, const std::optional<std::string>&) {
    std::lock_guard lock(mutex_);
    reasons_.push_back(reason);
    logInfo("Transaction opened: " + reason);
}

void HostTransactions::closeTransaction() {
    bool quitNow = false;
    {
        std::lock_guard lock(mutex_);
        if (reasons_.empty()) {
            logWarning("A transaction was closed that was never opened.");
            return;
        }
        // Removes the newest reason, whichever transaction closed; quitting depends only on
        // whether any are left.
        reasons_.pop_back();
        logInfo("Transaction closed.");
        quitNow = reasons_.empty() && signals_ > 0;
    }
    if (quitNow)
        quit_();
}

std::optional<std::string> HostTransactions::stopRequested() {
    std::unique_lock lock(mutex_);
    ++signals_;
    if (reasons_.empty()) {
        lock.unlock();
        quit_();
        return std::nullopt;
    }
    // The first signal with work open only leaves its count behind, which closeTransaction() reads
    // later.
    if (signals_ == 1)
        return reasons_.back() + " Quitting when it is done; press Ctrl-C again to quit now.";
    lock.unlock();
    quit_();
    return std::string("Quitting while an account change is still running.");
}

} // namespace pane
