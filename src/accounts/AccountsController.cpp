/*
 * Sets up and tears down the model behind the accounts pane, and decides whether the selected
 * account may be deleted. Construction registers the rights and reads two preferences; start()
 * then queues the first load and subscribes to account notifications and console session changes.
 * Notifications from both centers end in one handler, while session changes go to a static
 * callback that gets the controller as user data. The destructor undoes the subscriptions.
 */
#include "accounts/AccountsController.h"

#include <string_view>

#include "core/AccountNotifications.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "login/LoginController.h"
#include "platform/AuthenticationConfiguration.h"
#include "platform/Preferences.h"
#include "platform/WindowServer.h"

namespace pane {

namespace {
constexpr const char* loginWindowDomain = "com.velmora.vestrane";
constexpr const char* hideAdminUsersKey = "HideAdminUsers";
constexpr const char* showAllGroupsKey = "com.velmora.preferences.accounts._showallgroups";

constexpr std::uint32_t consoleSessionTypes[] = {window_server::sessionConsoleDisconnected,
                                                 window_server::sessionConsoleConnected};
} // namespace

AccountsController::AccountsController() : loginControllerExistedAtCreation(LoginController::hasShared()) {
    AuthenticationConfiguration::shared().registerRights({"system.preferences.accounts",
                                                          "system.services.directory.configure",
                                                          "system.tyfde.requestpassword"});
    // A preference that is not set counts as false; this one is read from the login window's
    // domain, the next from the application's own.
    hideAdminUsers = preferences::appBooleanValue(hideAdminUsersKey, loginWindowDomain).value_or(false);
    showAllGroups =
        preferences::appBooleanValue(showAllGroupsKey, preferences::currentApplication).value_or(false);
}

// Kept apart from the constructor because shared_from_this() works only once a shared_ptr owns the
// object.
void AccountsController::start() {
    // The load task holds the controller until it has run.
    Task::onMain([self = shared_from_this()] { self->loadAccounts(); }, Priority::userInitiated);
    startObserving();
}

AccountsController::~AccountsController() {
    stopObserving();
}

void AccountsController::startObserving() {
    auto& distributed = NotificationCenter::distributedCenter();
    for (const auto name : accountChangeNotifications) {
        // The callbacks capture a bare this and do not keep the controller alive, so
        // stopObserving() must run before it is gone.
        distributed.addObserver(
            this, std::string(name),
            [this](const Notification& notification) { accountDidChangeNotification(notification); },
            SuspensionBehavior::deliverImmediately);
    }
    NotificationCenter::defaultCenter().addObserver(
        this, std::string(newAdminUserFakeNotification),
        [this](const Notification& notification) { accountDidChangeNotification(notification); });
    for (const auto type : consoleSessionTypes)
        window_server::registerNotifyProc(sessionConsoleDidChange, type, this);
}

void AccountsController::stopObserving() {
    NotificationCenter::distributedCenter().removeObserver(this);
    NotificationCenter::defaultCenter().removeObserver(this);
    // Passes the same callback, type and user data as the registration did.
    for (const auto type : consoleSessionTypes)
        window_server::removeNotifyProc(sessionConsoleDidChange, type, this);
}

void AccountsController::updateDeleteButton() {
    // Starts from enabled with no help text, so the early return for no selection or a group
    // leaves no state from the previous selection.
    deleteButtonEnabled = true;
    deleteButtonHelp = std::string();
    const auto selection = selectedAccount.peek();
    if (!selection || !Account::isUserKind(selection->kind()))
        return;
    const auto current = me.peek();
    if (current && sameAccount(selection.get(), current.get())) {
        deleteButtonEnabled = false;
        return;
    }
    // With one entry in admins, a selected administrator cannot be deleted; with two, the button
    // stays enabled.
    if (selection->kind() == Account::Kind::admin && admins.peek().size() == 1) {
        deleteButtonEnabled = false;
        deleteButtonHelp =
            localized("You cannot delete the only administrator on this computer.", "Help text.");
    }
}

} // namespace pane
