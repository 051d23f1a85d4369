// The network and search-policy watch: whether the computer is connected to
// its directory network, and the access state kept current after the search
// policy changes, two seconds after the last change of a burst.

#include "core/AccountNotifications.h"
#include "foundation/Log.h"
#include "login/LoginController.h"
#include "platform/DynamicStore.h"
#include "platform/Identities.h"

namespace pane {

// Hands this to the store as the context that dynamicStoreCallback gets back. If no connection can
// be made, dynamicStore stays empty and there is no watch.
void LoginController::initDynamicStore() {
    dynamicStore =
        DynamicStoreConnection::create(dynamicStoreName, &LoginController::dynamicStoreCallback, this);
    if (!dynamicStore)
        return;
    if (!dynamicStore->setNotificationKeys({std::string(searchPolicyChangedNotification)}))
        logError("Could not set notification keys on dynamic store.");
}

// The store was given a raw pointer to this controller, so it is invalidated before the controller
// goes away.
LoginController::~LoginController() {
    if (dynamicStore)
        dynamicStore->invalidate();
}

void LoginController::dynamicStoreCallback(DynamicStoreConnection&, const std::vector<std::string>&,
                                           void* context) {
    scheduleDynamicStoreUpdate(context);
}

// Each change cancels the waiting item and starts the delay again. Changes at 0, 1.5 and 3 seconds
// therefore lead to one update, at about 5 seconds.
void LoginController::scheduleDynamicStoreUpdate(void* context) {
    if (!context)
        return;
    auto& controller = *static_cast<LoginController*>(context);
    if (controller.pendingDynamicStoreWorkItem)
        controller.pendingDynamicStoreWorkItem->cancel();
    // The item reaches the controller through shared() and captures nothing, so the raw context is
    // not kept for the length of the delay.
    auto item = WorkItem::make([] {
        Task::onMain([] {
            auto& shared = LoginController::shared();
            shared.performDynamicStoreUpdate();
            shared.pendingDynamicStoreWorkItem = nullptr;
        });
    });
    controller.pendingDynamicStoreWorkItem = item;
    Scheduler::main().asyncAfter(dynamicStoreDelay, item);
}

// The connection check goes to a background queue, while the access state is refreshed right here.
// The accounts are reloaded only while showNetAccounts is set.
void LoginController::performDynamicStoreUpdate() {
    runInBackground([] { LoginController::shared().updateNetworkUserOptionsVisibility(); });
    updateNetworkUserAccessState();
    if (showNetAccounts)
        reloadAllowedNetworkAccounts();
}

// Runs on a background queue when called from performDynamicStoreUpdate, so the observed field is
// set back on the main queue.
void LoginController::updateNetworkUserOptionsVisibility() {
    const bool connected = network_directory::isConnectedToNetwork();
    Scheduler::main().async([connected] { LoginController::shared().showNetworkUserOptions.set(connected); });
}

void LoginController::runInBackground(Work work) {
    Scheduler::global(Priority::defaultPriority).async(std::move(work));
}

} // namespace pane
