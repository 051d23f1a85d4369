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
    hideAdminUsers = preferences::appBooleanValue(hideAdminUsersKey, loginWindowDomain).value_or(false);
    showAllGroups =
        preferences::appBooleanValue(showAllGroupsKey, preferences::currentApplication).value_or(false);
}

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
    for (const auto type : consoleSessionTypes)
        window_server::removeNotifyProc(sessionConsoleDidChange, type, this);
}

// Work the setters run on every assignment; the flows that fill them in come
// with the detail sheet.
void AccountsController::updateSelectedAccountState() {}

void AccountsController::updateDeleteButton() {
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
    if (selection->kind() == Account::Kind::admin && admins.peek().size() == 1) {
        deleteButtonEnabled = false;
        deleteButtonHelp =
            localized("You cannot delete the only administrator on this computer.", "Help text.");
    }
}

void AccountsController::checkEditedUserName() {}
void AccountsController::checkEditedGroupName() {}

void AccountsController::revealElement(const std::string& key) {
    revealedKeys.push_back(key);
}

void AccountsController::schedule(const RevealTaskRef& revealTask) {
    if (!revealTask)
        return;
    const bool runnable =
        revealTask->type == RevealTask::TaskType::changePassword ? usersLoaded : usersLoaded && groupsLoaded;
    if (runnable) {
        Task::onMain([self = shared_from_this(), revealTask] { self->perform(revealTask); });
        return;
    }
    pendingRevealTasks.modify([&](auto& tasks) { tasks.push_back(revealTask); });
}

void AccountsController::perform(const RevealTaskRef& revealTask) {
    logDebug(std::string("Reveal task ready: ") +
             (revealTask->type == RevealTask::TaskType::changePassword ? "changePassword" : "showInfo") +
             ".");
}

void AccountsController::performPendingRevealTasks() {
    auto tasks = pendingRevealTasks.peek();
    pendingRevealTasks = std::vector<RevealTaskRef>{};
    for (const auto& task : tasks)
        schedule(task);
}

void AccountsController::loadVelmoraIDInfo(const std::shared_ptr<Account>& user) {
    auto record = user ? std::dynamic_pointer_cast<const UserRecord>(user->backing()) : nullptr;
    if (!record)
        return;
    // The stand-in directory gives its records no identity reference, so no
    // online account is ever linked: both flags stay as they are.
}

void AccountsController::refreshVelmoraIDInfo(const std::shared_ptr<Account>& account) {
    if (!changePasswordEnabled.get())
        return;
    Scheduler::global(Priority::defaultPriority).async([account] { loadVelmoraIDInfo(account); });
}

void AccountsController::refreshVelmoraIDInfo(std::vector<std::shared_ptr<User>> accounts) {
    if (accounts.empty() || !changePasswordEnabled.get())
        return;
    Scheduler::global(Priority::defaultPriority).async([accounts = std::move(accounts)] {
        for (const auto& account : accounts)
            loadVelmoraIDInfo(account);
    });
}

} // namespace pane
