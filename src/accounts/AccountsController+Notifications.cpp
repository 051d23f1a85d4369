// The directory's change notifications: each one updates only the account it
// names, so the lists are never rebuilt after the first load.

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/UUID.h"
#include "login/LoginController.h"
#include "platform/DirectoryNotifications.h"

namespace pane {

namespace {
// A notification names an account but not who sent it: before an account leaves
// the lists, the directory is asked whether its entry is really gone.
UserRecordRef currentUserRecord(const User& user, std::int64_t uid) {
    const auto held = user.userRecord();
    if (!held)
        return nullptr;
    // An ID can be reused, so a record found under it counts only if it equals the one the account
    // already holds.
    if (auto found = UserRecord::findUserByID(uid, false); found && found->isEqual(*held))
        return found;
    // The entry may have moved to another ID.
    for (const auto& record : UserRecord::allLocalUsers()) {
        if (record && record->isEqual(*held))
            return record;
    }
    // Null covers both an account without a record and an entry that is gone;
    // userRemovedOrDisabled takes either as leave to drop the account.
    return nullptr;
}

// Tries the group ID first and the GUID second, so a group that was given another ID still counts
// as existing. A group with no held record, or with no readable GUID after the ID lookup fails,
// counts as gone.
bool groupStillExists(const Group& group, std::int64_t gid) {
    const auto held = group.groupRecord();
    if (!held)
        return false;
    if (auto found = GroupRecord::findGroupByID(gid); found && found->isEqual(*held))
        return true;
    const auto guid = held->generatedUID();
    const auto parsed = guid ? UUID::parse(*guid) : std::nullopt;
    return parsed && GroupRecord::findGroupByGUID(*parsed);
}

// Callers must test the optional and not the number in it, since index 0 is a valid hit. The index
// holds only until the list next changes.
template <typename T>
std::optional<std::size_t> firstSame(const std::vector<std::shared_ptr<T>>& list, const Account& account) {
    const auto at = std::find_if(list.begin(), list.end(),
                                 [&](const auto& entry) { return sameAccount(entry.get(), &account); });
    if (at == list.end())
        return std::nullopt;
    return static_cast<std::size_t>(at - list.begin());
}
} // namespace

void AccountsController::accountDidChangeNotification(const Notification& notification) {
    using Handler = void (AccountsController::*)(std::int64_t);
    enum class Action { task, drop, parentalControls, guestStatus };
    struct Row {
        std::string_view name;
        Action action;
        std::string_view key;
        Handler handler;
    };
    namespace names = directory_notifications;
    // The key does two jobs: it names the userInfo entry holding the ID, and it tells the queued
    // task whether to wait for the users or the groups. Any key other than "uid" is treated as a
    // group's.
    static constexpr Row rows[] = {
        {names::userWasAdded, Action::task, "uid", &AccountsController::userAddedOrEnabled},
        {names::userWasEnabled, Action::task, "uid", &AccountsController::userAddedOrEnabled},
        {names::fullUserNameDidChange, Action::task, "uid", &AccountsController::userNameChanged},
        {names::userNameDidChange, Action::task, "uid", &AccountsController::userNameChanged},
        {names::userAuthenticationAuthorityDidChange, Action::drop, {}, nullptr},
        {names::userWasRemoved, Action::task, "uid", &AccountsController::userRemoved},
        {names::userWasDisabled, Action::task, "uid", &AccountsController::userDisabled},
        {names::userAdminStatusDidChange, Action::task, "uid", &AccountsController::adminStatusChanged},
        {names::groupWasAdded, Action::task, "gid", &AccountsController::groupAdded},
        {names::groupNameDidChange, Action::task, "gid", &AccountsController::groupNameChanged},
        {names::groupRealNameDidChange, Action::task, "gid", &AccountsController::groupNameChanged},
        {names::groupMembershipDidChange, Action::task, "gid", &AccountsController::membershipChanged},
        {names::groupWasRemoved, Action::task, "gid", &AccountsController::groupRemoved},
        {names::userParentalControlsDidChange, Action::parentalControls, {}, nullptr},
        {names::guestUserStatusDidChange, Action::guestStatus, {}, nullptr},
        {names::userPictureDidChange, Action::task, "uid", &AccountsController::pictureChanged},
    };

    const auto row = std::find_if(std::begin(rows), std::end(rows),
                                  [&](const Row& candidate) { return candidate.name == notification.name; });
    if (row == std::end(rows)) {
        logInfo("Notification not handled: " + notification.description() + ".");
        return;
    }
    switch (row->action) {
    case Action::drop:
        return;
    case Action::parentalControls:
        updateGuestParentalControlState();
        return;
    case Action::guestStatus:
        updateGuestState();
        return;
    case Action::task:
        break;
    }
    if (!notification.userInfo)
        return;
    const auto entry = notification.userInfo->find(std::string(row->key));
    if (entry == notification.userInfo->end())
        return;
    // The value must be stored as exactly a 64-bit integer; any other type in the variant gives
    // null and the notification is dropped.
    const auto* id = std::get_if<std::int64_t>(&entry->second);
    if (!id)
        return;
    // Captures a weak reference, so a waiting task does not keep the controller alive, and copies
    // the handler and ID, so nothing refers to the notification after this method returns.
    Task::onMain([self = weak_from_this(), handler = row->handler, id = *id, isUser = row->key == "uid"] {
        auto controller = self.lock();
        if (!controller)
            return;
        auto* c = controller.get();
        // The loaded flags are read inside the main task, not when the notification arrives. Until
        // the matching list is loaded the change is queued in arrival order for
        // runChangesNotifiedDuringLoad. The queued closure holds a plain pointer because the
        // controller owns the queue; a shared pointer there would make the controller keep itself
        // alive.
        if (isUser ? !c->usersLoaded : !c->groupsLoaded)
            (isUser ? c->userChangesDuringLoad_ : c->groupChangesDuringLoad_).push_back([c, handler, id] {
                (c->*handler)(id);
            });
        else
            (c->*handler)(id);
    });
}

void AccountsController::runChangesNotifiedDuringLoad(std::vector<std::function<void()>>& changes) {
    // The queue is emptied before the first change runs, so a change that queues another appends
    // to a fresh vector and does not disturb this loop.
    for (const auto& change : std::exchange(changes, {}))
        change();
}

void AccountsController::userAddedOrEnabled(std::int64_t uid) {
    addUserWithName(uid);
    // The size is made signed before subtracting, so an empty list gives -1 instead of wrapping
    // round. With three users, one of them a guest who is not logged in, 3 - 1 - 1 = 1 and the
    // switch is turned on; with four the result is 2 and nothing happens. When the guest is the
    // logged-in user, only one is subtracted.
    auto others = static_cast<std::int64_t>(users.peek().size()) - 1;
    if (!sameAccount(guest.peek().get(), me.peek().get()))
        others -= 1;
    // Besides the logged-in user and the guest, the first further user is here.
    if (others == 1)
        LoginController::shared().toggleMultiSessionEnable(true);
    updateDeleteButton();
}

void AccountsController::userNameChanged(std::int64_t uid) {
    const auto user = AccountsCache::shared().user(uid);
    if (!user)
        return;
    renameUser(user);
}

void AccountsController::userRemoved(std::int64_t uid) {
    userRemovedOrDisabled(uid, false);
}
void AccountsController::userDisabled(std::int64_t uid) {
    userRemovedOrDisabled(uid, true);
}

void AccountsController::userRemovedOrDisabled(std::int64_t uid, bool disabled) {
    auto& cache = AccountsCache::shared();
    const auto user = cache.user(uid);
    if (!user)
        return;
    // A removal is ignored while any matching record is found. A disabling is ignored only if the
    // record found is not marked disabled, because a disabled user's record may well remain in the
    // directory.
    if (const auto current = currentUserRecord(*user, uid);
        current && !(disabled && current->isDisabledUser())) {
        logNotice("Ignoring a change notification for user " + std::to_string(uid) +
                  ": the directory still lists the user as enabled.");
        return;
    }

    if (const auto index = firstSame(users.peek(), *user)) {
        eraseUserWithName(*index);
    }
    // Looked up anew, since a user's position among the administrators is unrelated to the one in
    // the users list.
    if (const auto index = firstSame(admins.peek(), *user)) {
        admins.modify([&](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index)); });
        updateDeleteButton();
    }
    cache.remove(user);
    if (sameAccount(selectedAccount.peek().get(), user.get()))
        selectedAccount = nullptr;

    // Candidates are matched by user ID, not by sameAccount. The position found in autoLoginUsers
    // is then erased from autoLoginOrder_, so the two must keep the same users in the same order
    // or the wrong entry goes.
    const auto& candidates = autoLoginUsers.peek();
    const auto candidate = std::find_if(candidates.begin(), candidates.end(), [&](const auto& entry) {
        const auto record = entry->userRecord();
        return record && record->userID() == uid;
    });
    if (candidate != candidates.end())
        autoLoginOrder_.erase(static_cast<std::size_t>(candidate - candidates.begin()));
}

void AccountsController::adminStatusChanged(std::int64_t uid) {
    const auto user = AccountsCache::shared().user(uid);
    if (!user)
        return;
    const auto record = user->userRecord();
    const auto kind = user->kind();
    // Only user kinds switch between admin and standard; an account of another kind keeps its kind
    // whatever its record says.
    if (record && Account::isUserKind(kind))
        user->setKind(record->isAdministrator() ? Account::Kind::admin : Account::Kind::standard);
    user->details = details(*user);
    if (!record)
        return;
    // Brings the list in line with the record: an administrator not yet listed is appended, a
    // listed user who is no longer one is erased, and in the other two cases the list stays as it
    // is.
    const auto index = firstSame(admins.peek(), *user);
    if (!record->isAdministrator()) {
        if (index)
            admins.modify(
                [&](auto& list) { list.erase(list.begin() + static_cast<std::ptrdiff_t>(*index)); });
    } else if (!index) {
        // A repeated notification must not list the administrator twice.
        admins.modify([&](auto& list) { list.push_back(user); });
    }
    updateDeleteButton();
}

void AccountsController::groupAdded(std::int64_t gid) {
    addGroupWithName(gid);
}

void AccountsController::groupNameChanged(std::int64_t gid) {
    const auto group = AccountsCache::shared().group(gid);
    if (!group)
        return;
    renameGroup(group);
}

void AccountsController::membershipChanged(std::int64_t gid) {
    // A group that is not in the cache is skipped; the handler does not create one.
    if (const auto group = AccountsCache::shared().group(gid))
        group->loadMembers();
}

void AccountsController::groupRemoved(std::int64_t gid) {
    auto& cache = AccountsCache::shared();
    const auto group = cache.group(gid);
    if (!group)
        return;
    if (groupStillExists(*group, gid)) {
        logNotice("Ignoring a removal notification for group " + std::to_string(gid) +
                  ": the directory still lists the group.");
        return;
    }
    // The local pointer keeps the group alive after it leaves the cache, as the list search and
    // the selection check below still compare against it.
    cache.remove(group);
    if (const auto index = firstSame(groups.peek(), *group)) {
        eraseGroupWithName(*index);
    }
    if (sameAccount(selectedAccount.peek().get(), group.get()))
        selectedAccount = nullptr;
}

void AccountsController::pictureChanged(std::int64_t uid) {
    if (const auto user = AccountsCache::shared().user(uid))
        user->setPlatformImage(loadPicture(*user));
}

} // namespace pane
