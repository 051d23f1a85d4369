/*
 * Connects the host's select, unselect and reveal calls to the accounts and login controllers, and
 * hands out the scenes. Those callbacks only queue a main-queue task, so the pending transaction
 * is touched there, while the settings host is guarded by a mutex. Leaving the pane wipes the
 * credentials at once or leaves the wipe in the pending transaction; selecting it again drops that
 * closure.
 */
#include "extension/AccountsExtension.h"

#include "accounts/AccountsController.h"
#include "foundation/Scheduler.h"
#include "login/LoginController.h"
#include "platform/AuthenticationConfiguration.h"
#include "shared/Authentication.h"

namespace pane {

// Copies the factory into the scenes, so a later setContent() does not reach scenes already built.
AccountsExtensionMain::Scenes AccountsExtensionMain::body() {
    return Scenes{&AccountsService::shared(), &AccountsExtension::shared(), contentFactory()};
}

AccountsExtensionMain::ContentFactory& AccountsExtensionMain::contentFactory() {
    static ContentFactory factory;
    return factory;
}

void AccountsExtensionMain::setContent(ContentFactory factory) {
    contentFactory() = std::move(factory);
}

std::shared_ptr<SettingsHost> AccountsExtension::settingsHost() const {
    std::lock_guard lock(mutex_);
    return settingsHost_;
}

void AccountsExtension::setSettingsHost(std::shared_ptr<SettingsHost> host) {
    std::lock_guard lock(mutex_);
    settingsHost_ = std::move(host);
}

void AccountsExtension::wipeCredentials() {
    AuthenticationConfiguration::destroyCredentials();
    Authentication::resetUnlockInfo();
}

void AccountsExtension::willSelect() {
    Task::onMain([] {
        auto& controller = AccountsController::shared();
        // Dropping the closure unrun is what cancels a deferred wipe.
        controller.pendingTransaction.finalize = nullptr;
        LoginController::shared().validateAutoLogin();
    });
}

void AccountsExtension::didUnselect() {
    Task::onMain([] {
        auto& pending = AccountsController::shared().pendingTransaction;
        if (pending.additionCount.get() >= 1) {
            pending.finalize = &AccountsExtension::wipeCredentials;
            return;
        }
        // With 0 additions and 2 deletions this second test is the one that defers the wipe; with
        // both counts at 0 it runs at once.
        if (pending.deletionCount.get() >= 1) {
            pending.finalize = &AccountsExtension::wipeCredentials;
            return;
        }
        wipeCredentials();
    });
}

void AccountsExtension::revealElementForKey(std::string key) {
    Task::onMain([key = std::move(key)] { AccountsController::shared().revealElement(key); });
}

} // namespace pane
