// Deep links: a key from the host names an account whose detail sheet opens,
// or a user whose password sheet opens on top of it. Keys that cannot be used
// are logged and otherwise ignored.

#include <source_location>
#include <string_view>
#include <vector>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Localized.h"
#include "foundation/Log.h"
#include "foundation/PercentEncoding.h"
#include "foundation/TextCase.h"

namespace pane {

namespace {
using TaskType = AccountsController::RevealTask::TaskType;

constexpr double passwordSheetDelay = 0.2;

// Gives at least one piece, so pieces[0] exists even for an empty text. Empty pieces are kept:
// "a::b" gives "a", "" and "b". The pieces are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    for (;;) {
        const auto at = text.find(separator);
        pieces.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return pieces;
        text.remove_prefix(at + 1);
    }
}

// A text that is not validly percent-encoded is taken as written.
std::string decoded(std::string_view text) {
    return removingPercentEncoding(text).value_or(std::string(text));
}

AccountsController::RevealTaskRef makeTask(TaskType type, std::optional<std::string> name,
                                           std::optional<std::string> hint) {
    return std::make_shared<AccountsController::RevealTask>(type, std::move(name), std::move(hint));
}

// The request of a "showinfo" key's parameter; none (logged) when it names no account.
AccountsController::RevealTaskRef showInfoTask(std::optional<std::string_view> parameter) {
    // A key without a parameter, plain "showinfo", means the logged-in user's own sheet.
    if (!parameter)
        return makeTask(TaskType::showInfo, std::nullopt, "user");
    // The colon is looked for before decoding, so an encoded one stays part of the name: "a%3Ab"
    // is the name "a:b" without a hint, while "user:anna" is the hint "user" and the name "anna".
    if (parameter->find(':') != std::string_view::npos) {
        // Text after a second colon is not part of the name.
        const auto pieces = split(*parameter, ':');
        const auto hint = lowercased(pieces[0]);
        if (hint != "user" && hint != "group") {
            logNotice("Unrecognized type hint: " + hint + ". Ignoring..");
            return nullptr;
        }
        auto name = decoded(pieces[1]);
        if (!name.empty())
            return makeTask(TaskType::showInfo, std::move(name), hint);
        if (hint == "user")
            return makeTask(TaskType::showInfo, std::nullopt, "user");
    } else if (auto name = decoded(*parameter); !name.empty()) {
        return makeTask(TaskType::showInfo, std::move(name), std::nullopt);
    }
    // Two cases end here: an empty parameter, as in "showinfo*", and "group:" without a name.
    // "user:" without a name has already been taken as the user's own sheet.
    logNotice("No account name provided. Ignoring..");
    return nullptr;
}

// A missing hint satisfies both this test and isGroupHint, so a name without a hint is looked up
// among users and groups alike.
bool isUserHint(const std::optional<std::string>& hint) {
    return !hint || *hint == "user";
}
bool isGroupHint(const std::optional<std::string>& hint) {
    return !hint || *hint == "group";
}
} // namespace

// Splits the key at its asterisks into an action, whose case does not matter, and a parameter;
// pieces after the second are dropped, so "ShowInfo*anna*x" shows "anna". The pieces point into
// the key, but the task gets its own copies of the strings and can wait in the queue.
void AccountsController::revealElement(const std::string& key) {
    const auto pieces = split(key, '*');
    const auto action = lowercased(pieces[0]);
    const auto parameter = pieces.size() > 1 ? std::optional(pieces[1]) : std::nullopt;
    RevealTaskRef task;
    if (action == "showinfo") {
        task = showInfoTask(parameter);
    } else if (action == "changepassword") {
        // The whole parameter is the name, a colon and an empty one included.
        task = makeTask(TaskType::changePassword,
                        parameter ? std::optional(decoded(*parameter)) : std::nullopt, std::nullopt);
    } else {
        logNotice("Unknown action: " + action + " from key: " + key + ".");
    }
    if (task)
        schedule(task);
}

// Runs the request in a later main-thread task, or queues it until the lists it needs are loaded.
// A password request needs the users only; an info request may name a group and needs both lists.
void AccountsController::schedule(const RevealTaskRef& revealTask) {
    if (!revealTask)
        return;
    const bool changePassword = revealTask->type == RevealTask::TaskType::changePassword;
    const bool runnable = changePassword ? usersLoaded : usersLoaded && groupsLoaded;
    if (!runnable) {
        pendingRevealTasks.modify([&](auto& tasks) { tasks.push_back(revealTask); });
        return;
    }
    Task::onMain([self = shared_from_this(), revealTask, changePassword] {
        if (changePassword)
            self->performChangePasswordTask(revealTask);
        else
            self->performShowInfoTask(revealTask);
    });
}

// The queue is copied and emptied before the loop because schedule puts back what still cannot
// run. With users loaded but groups not, a password request runs and an info request returns to
// the queue; emptying it afterwards would lose that one.
void AccountsController::performPendingRevealTasks() {
    auto tasks = pendingRevealTasks.peek();
    pendingRevealTasks = std::vector<RevealTaskRef>{};
    for (const auto& task : tasks)
        schedule(task);
}

// Resolves the name and selects the account, which opens its sheet. Users are tried before groups,
// so a user wins when both share a name and no hint is given. A failed search leaves the earlier
// selection alone.
void AccountsController::performShowInfoTask(const RevealTaskRef& task) {
    const auto& name = task->name;
    const auto& hint = task->hint;
    AccountRef account;
    if (!name || name->empty()) {
        // No name: only the logged-in user's own sheet can be meant.
        if (hint != "user")
            return;
        account = me.peek();
    } else {
        if (isUserHint(hint)) {
            // The guest is matched by the word "guest" in any case or by its localized name
            // exactly as written. If there is no guest account, the name goes through the normal
            // user search.
            if (lowercased(*name) == "guest" || *name == localized("Guest User", "Guest user's name."))
                account = guest.peek();
            if (!account)
                account = findUser(*name);
        }
        if (!account && isGroupHint(hint))
            account = findGroup(*name);
    }
    if (!account) {
        logNotice("Could not find account with name " + name.value_or("<nil>") + " and type hint " +
                  hint.value_or("<no hint>") + ".");
        return;
    }
    selectedAccount = account;
}

void AccountsController::performChangePasswordTask(const RevealTaskRef& task) {
    const auto user = task->name ? findUser(*task->name) : me.peek();
    if (!user) {
        logNotice("Could not find user with name " + task->name.value_or("<nil>") + ".");
        return;
    }
    // The selection must come first: it brings up the user section, whose closure the delayed step
    // calls.
    selectedAccount = user;
    // The user section sets its closure when it is shown, which takes a moment.
    const auto where = std::source_location::current();
    passwordSheetWait_ =
        Task::detachedAfter(Priority::userInitiated, passwordSheetDelay, [self = shared_from_this(), where] {
            // Back to the main thread, where the closure is read only now, after the wait; a copy
            // taken earlier could still be empty. The captured location makes the log entry point
            // to this method.
            Scheduler::main().async([self, where] {
                if (!self->showPasswordSheet) {
                    logNotice("Show password is nil.", where);
                    return;
                }
                self->showPasswordSheet();
            });
        });
}

// Asks the cache first and then compares full names, case included. If several users share a full
// name, the first in the list is taken.
std::shared_ptr<User> AccountsController::findUser(const std::string& named) {
    if (auto user = AccountsCache::shared().user(named))
        return user;
    for (const auto& user : users.peek()) {
        const auto record = user ? user->userRecord() : nullptr;
        if (record && record->fullName() == named)
            return user;
    }
    return nullptr;
}

// Works like findUser, with the group's real name as the second thing to compare.
std::shared_ptr<Group> AccountsController::findGroup(const std::string& named) {
    if (auto group = AccountsCache::shared().group(named))
        return group;
    for (const auto& group : groups.peek()) {
        const auto record = group ? group->groupRecord() : nullptr;
        if (record && record->realName() == named)
            return group;
    }
    return nullptr;
}

} // namespace pane
