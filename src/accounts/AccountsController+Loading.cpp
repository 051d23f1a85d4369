// The first load of the user and group lists, the visibility filters, the
// display order and the single additions that keep the lists current.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "accounts/AccountsController.h"
#include "accounts/AccountsLoginAccounts.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "login/LoginController.h"
#include "platform/ProcessInfo.h"
#include "single-sign-on/SSOController.h"

namespace pane {

namespace {
constexpr std::string_view systemGroupPrefix = "com.velmora.";

template <typename T>
bool lists(const std::vector<std::shared_ptr<T>>& list, const std::shared_ptr<T>& model) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) { return entry == model; });
}

// The model the cache holds for this very record, when the list shows it.
template <typename T>
bool alreadyListed(const std::vector<std::shared_ptr<T>>& list, const DirectoryRecord& record,
                   std::initializer_list<std::shared_ptr<T>> cached) {
    for (const auto& model : cached) {
        auto held = model ? model->record() : nullptr;
        if (held && held->isEqual(record) && lists(list, model))
            return true;
    }
    return false;
}

// The positions of the models in account order (equal ones in their order).
// The display names' sort keys are made once each and compared as bytes, where
// comparing the models would collate both names again at every comparison;
// short names, which only break ties, are compared as the models do. The keys
// sit side by side in one buffer, so that the sort reads memory close together.
template <typename T> std::vector<std::size_t> accountOrder(const std::vector<std::shared_ptr<T>>& models) {
    struct Key {
        std::uint32_t start;
        std::uint32_t length;
        std::uint32_t index;
        std::string_view unixName;
    };
    std::string names;
    names.reserve(models.size() * 32);
    std::vector<Key> keys;
    keys.reserve(models.size());
    for (std::size_t i = 0; i < models.size(); ++i) {
        const auto start = names.size();
        const auto length = appendLocalizedSortKey(models[i]->displayName.get(), names);
        keys.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(length),
                        static_cast<std::uint32_t>(i), models[i]->unixName()});
    }
    // Equal ones keep their order by their index, which makes the order total:
    // the sort in place then gives what a stable one would, without a buffer as
    // large as the keys.
    const char* const all = names.data();
    std::sort(keys.begin(), keys.end(), [all](const Key& a, const Key& b) {
        const int byName = std::string_view(all + a.start, a.length).compare({all + b.start, b.length});
        if (byName != 0)
            return byName < 0;
        const auto byShortName = localizedStandardCompare(a.unixName, b.unixName);
        if (byShortName != ComparisonResult::orderedSame)
            return byShortName == ComparisonResult::orderedAscending;
        return a.index < b.index;
    });
    std::vector<std::size_t> order;
    order.reserve(keys.size());
    for (const auto& key : keys)
        order.push_back(key.index);
    return order;
}

// A list the walk would build from these models one by one, when it starts
// empty: the entries that are the logged-in user first (the latest in front),
// then the others in account order, equal ones in arrival order. The models
// stay as they arrived, with their positions in that list.
template <typename T> struct WalkOrder {
    std::vector<std::shared_ptr<T>> arrived;
    std::vector<std::size_t> order;
};
template <typename T>
WalkOrder<T> walkOrder(std::vector<std::shared_ptr<T>> front, std::vector<std::shared_ptr<T>> rest) {
    WalkOrder<T> walk;
    walk.order.reserve(front.size() + rest.size());
    for (std::size_t i = front.size(); i > 0; --i)
        walk.order.push_back(i - 1);
    for (const auto index : accountOrder(rest))
        walk.order.push_back(front.size() + index);
    walk.arrived = std::move(front);
    walk.arrived.insert(walk.arrived.end(), std::make_move_iterator(rest.begin()),
                        std::make_move_iterator(rest.end()));
    return walk;
}

// With the short name and flags the caller has read of the record already.
bool shouldShowUser(const UserRecord& user, const std::optional<std::string>& name,
                    const UserRecord::Flags& flags, bool hideAdminUsers) {
    // The cache keys users by short name and ID together: a user without a short
    // name could not be found again by the notifications that change its row.
    if (!name)
        return false;
    if (flags.identity) {
        if (user.fullName().empty())
            return false;
        if (UserRecord::shouldHide500Users() && user.userID() <= 500)
            return false;
        if (flags.hidden)
            return false;
    } else if (!flags.guest && !UserRecord::shouldDisplayUser(user)) {
        return false;
    }
    if (hideAdminUsers && flags.administrator)
        return *name == process_info::userName();
    return true;
}

// One hop of the load: `read` on a global queue, its result handed to `apply` on
// the main queue. The hop holds the controller until `apply` has run.
template <typename Read, typename Apply>
void readThenApply(std::shared_ptr<AccountsController> self, Read read, Apply apply) {
    Scheduler::global(Priority::userInitiated).async([self = std::move(self), read, apply]() mutable {
        Scheduler::main().async(
            [self = std::move(self), result = read(), apply] { (self.get()->*apply)(result); });
    });
}
} // namespace

// Keeps the row texts for the rows a load makes, and forgets them after.
class AccountsController::LoadTexts {
public:
    explicit LoadTexts(AccountsController& controller) : controller_(controller) {
        controller_.loadTexts_ = &texts_;
    }
    ~LoadTexts() { controller_.loadTexts_ = nullptr; }
    LoadTexts(const LoadTexts&) = delete;
    LoadTexts& operator=(const LoadTexts&) = delete;

private:
    AccountsController& controller_;
    std::unordered_map<const char*, std::string> texts_;
};

// The steps of the load, each on its own queue and in this order: readUsers
// (global), applyUsers (main), readGroups (global), applyGroups (main), finishLoad.
void AccountsController::loadAccounts() {
    usersLoaded = false;
    if (me.peek())
        me = nullptr;
    usersOrder_.removeAll(nullptr, guest.peek().get());
    admins.modify([](auto& list) { list.clear(); });
    if (guest.peek())
        guest = nullptr;
    readThenApply(shared_from_this(), &AccountsController::readUsers, &AccountsController::applyUsers);
}

AccountsController::UserRecords AccountsController::readUsers() {
    auto loginName = process_info::userName();
    return {std::move(loginName), UserRecord::allLocalUsers()};
}

void AccountsController::applyUsers(const UserRecords& read) {
    reloadUsers(read.records, read.loginName);
    groupsLoaded = false;
    groupsOrder_.removeAll(nullptr, nullptr);
    readThenApply(shared_from_this(), &AccountsController::readGroups, &AccountsController::applyGroups);
}

std::vector<GroupRecordRef> AccountsController::readGroups() {
    return GroupRecord::allLocalGroups();
}

void AccountsController::applyGroups(const std::vector<GroupRecordRef>& records) {
    reloadGroups(records);
    finishLoad();
}

void AccountsController::finishLoad() {
    LoginController::shared().accountsDidLoad(makeLoginAccounts());
}

void AccountsController::reloadUsers(const std::vector<UserRecordRef>& records,
                                     const std::string& loginName) {
    const LoadTexts texts(*this);
    auto& cache = AccountsCache::shared();
    knownUserNames.clear();
    beginPopulatingAutoLoginUsers();
    cache.nameToUser.clear();
    cache.uidToUser.clear();
    cache.userNameToGroupID.clear();
    // Room for every record at once, instead of growing table by table.
    cache.nameToUser.reserve(records.size());
    cache.uidToUser.reserve(records.size());
    cache.userNameToGroupID.reserve(records.size());
    cache.guidToAccount.reserve(cache.guidToAccount.size() + records.size());

    // Into an empty list the walk's insertions come out as one ordered list, so
    // they are made in one edit; otherwise each is inserted on its own.
    const bool inOneEdit = users.peek().empty();
    std::vector<std::shared_ptr<User>> front, rest;
    // Their online accounts are looked up in one background task for all.
    std::vector<std::shared_ptr<User>> linkedAccountsToRefresh;
    if (changePasswordEnabled.peek())
        linkedAccountsToRefresh.reserve(records.size());
    auto& singleSignOn = SSOController::shared();
    // The made users that cannot log in automatically, for the candidates below.
    HashSet<const Account*> notAutoLogin;

    for (const auto& record : records) {
        if (!record)
            continue;
        const auto name = record->name();
        if (name)
            cache.userNameToGroupID[*name] = record->groupID();
        const auto flags = record->flags();
        if (!shouldShowUser(*record, name, flags, hideAdminUsers))
            continue;
        auto user = makeUser(record);
        if (flags.guest || flags.onlineAccountLogin || flags.identity)
            notAutoLogin.insert(user.get());
        if (changePasswordEnabled.peek())
            linkedAccountsToRefresh.push_back(user);
        singleSignOn.refreshSSOState(*user);
        if (!me.peek() && name && *name == loginName) {
            me = user;
            if (user->kind() == Account::Kind::admin)
                user->details = details(*user);
        }
        if (flags.administrator)
            admins.modify([&](auto& list) { list.push_back(user); });
        if (flags.guest) {
            guest = user;
        } else if (!inOneEdit) {
            insert(user);
        } else if (me.peek() && sameAccount(user.get(), me.peek().get())) {
            front.push_back(std::move(user));
        } else {
            rest.push_back(std::move(user));
        }
    }
    refreshVelmoraIDInfo(std::move(linkedAccountsToRefresh));
    // With the logged-in user found and no guest record, the stand-in guest made
    // below is certain; made now, the list takes it as its guest with the order
    // and needs no look at every entry when it is inserted.
    std::shared_ptr<User> newGuest;
    if (inOneEdit && !(front.empty() && rest.empty())) {
        if (me.peek() && !guest.peek())
            newGuest = makeUser(nullptr);
        const auto frontCount = front.size();
        auto walk = walkOrder(std::move(front), std::move(rest));
        usersOrder_.adoptInOrder(std::move(walk.arrived), walk.order, frontCount, me.peek().get(),
                                 newGuest ? newGuest.get() : guest.peek().get());
    }

    if (!me.peek()) {
        auto record = UserRecord::currentUser();
        if (!record) {
            logError("Could not find the current user.");
        } else {
            auto user = makeUser(record);
            if (const auto flags = record->flags(); flags.guest || flags.onlineAccountLogin || flags.identity)
                notAutoLogin.insert(user.get());
            me = user;
            if (record->isAdministrator()) {
                user->details = details(*user);
                admins.modify([&](auto& list) { list.push_back(user); });
            }
            if (record->isGuestUser())
                guest = user;
            insert(user);
        }
    }
    if (!guest.peek())
        guest = newGuest ? std::move(newGuest) : makeUser(nullptr);
    updateGuestState();
    if (!sameAccount(guest.peek().get(), me.peek().get()))
        insert(guest.peek());
    updateDuplicateUserNames();
    // Every listed user but the guest was made above when the list started empty.
    endPopulatingAutoLoginUsers(inOneEdit ? &notAutoLogin : nullptr);
    updateSwitchedUsersList();
    usersLoaded = true;
    runChangesNotifiedDuringLoad(userChangesDuringLoad_);
    applyPendingManagedGuestState();
    performPendingRevealTasks();
}

void AccountsController::reloadGroups(const std::vector<GroupRecordRef>& records) {
    auto& cache = AccountsCache::shared();
    knownGroupNames.clear();
    cache.nameToGroup.clear();
    cache.gidToGroup.clear();
    cache.nameToGroup.reserve(records.size());
    cache.gidToGroup.reserve(records.size());
    cache.guidToAccount.reserve(cache.guidToAccount.size() + records.size());

    const bool inOneEdit = groups.peek().empty();
    std::vector<std::shared_ptr<Group>> made;
    for (const auto& record : records) {
        if (!record || !shouldShow(*record) || !record->name())
            continue;
        auto group = makeGroup(record);
        if (inOneEdit)
            made.push_back(std::move(group));
        else
            insert(group);
    }
    if (inOneEdit && !made.empty()) {
        auto walk = walkOrder<Group>({}, std::move(made));
        groupsOrder_.adoptInOrder(std::move(walk.arrived), walk.order, 0, nullptr, nullptr);
    }

    for (const auto& group : groups.peek())
        group->loadMembers();
    updateDuplicateGroupNames();
    groupsLoaded = true;
    runChangesNotifiedDuringLoad(groupChangesDuringLoad_);
    performPendingRevealTasks();
}

bool AccountsController::shouldShow(const UserRecord& user) {
    return shouldShowUser(user, user.name(), user.flags(), hideAdminUsers);
}

bool AccountsController::shouldShow(const GroupRecord& group) {
    const auto gid = group.gid();
    const auto name = group.name().value_or(std::string());
    if (!showAllGroups && gid < 500)
        return false;
    if (const auto members = group.arrayOfMemberNames(); members && members->size() < 2) {
        if (AccountsCache::shared().groupID(name) == gid)
            return false;
    }
    if (!showAllGroups && name.starts_with(systemGroupPrefix))
        return false;
    return true;
}

std::shared_ptr<User> AccountsController::makeUser(const UserRecordRef& record) {
    auto user = std::make_shared<User>(record);
    if (!record) {
        user->setKind(Account::Kind::guest);
    } else if (user->kind() != Account::Kind::guest) {
        // Made from the record just now: its short name is the one the model took.
        if (!user->unixName().empty())
            AccountsCache::shared().addUser(user, user->unixName(), record->userID());
        else
            AccountsCache::shared().add(user);
    }
    user->enabled = true;
    user->setPlatformImage(loadPicture(*user));
    user->displayName = displayName(*user);
    user->details = details(*user);
    return user;
}

std::shared_ptr<Group> AccountsController::makeGroup(const GroupRecordRef& record) {
    auto group = std::make_shared<Group>(record);
    AccountsCache::shared().add(group);
    group->setPlatformImage(loadPicture(*group));
    group->displayName = displayName(*group);
    group->details = details(*group);
    return group;
}

void AccountsController::insert(const std::shared_ptr<User>& user) {
    const Account* current = me.peek().get();
    const Account* guestUser = guest.peek().get();
    if (current && sameAccount(user.get(), current))
        usersOrder_.insert(0, user, current, guestUser);
    else if (guestUser && sameAccount(user.get(), guestUser))
        usersOrder_.append(user, current, guestUser);
    else
        usersOrder_.insert(usersOrder_.place(*user, current, guestUser), user, current, guestUser);
}

void AccountsController::insert(const std::shared_ptr<Group>& group) {
    groupsOrder_.insert(groupsOrder_.place(*group, nullptr, nullptr), group, nullptr, nullptr);
}

void AccountsController::beginPopulatingAutoLoginUsers() {
    autoLoginOrder_.removeAll(me.peek().get(), guest.peek().get());
}

void AccountsController::appendAutoLoginUser(const std::shared_ptr<User>& user) {
    autoLoginOrder_.append(user, me.peek().get(), guest.peek().get());
}

void AccountsController::endPopulatingAutoLoginUsers() {
    endPopulatingAutoLoginUsers(nullptr);
}

void AccountsController::endPopulatingAutoLoginUsers(const HashSet<const Account*>* excludedByLoad) {
    // The candidates are gathered, then added in one edit of the list.
    auto candidates = autoLoginUsers.peek();
    const bool startedEmpty = candidates.empty();
    const auto current = me.peek();
    const auto currentRecord = current ? current->userRecord() : nullptr;
    if (!currentRecord)
        logError("Me record is nil. This should never happen.");
    else if (!currentRecord->isGuestUser() && !currentRecord->logsInWithOnlineAccount())
        candidates.push_back(current);

    // Taken from the user list in its order: where that order is known, so is
    // the order of the candidates taken from its ordered part.
    const auto guestUser = guest.peek();
    std::size_t orderedStart = 0, orderedEnd = 0;
    const bool ordered = startedEmpty &&
                         usersOrder_.orderedRange(current.get(), guestUser.get(), orderedStart, orderedEnd) &&
                         orderedStart <= 1;
    const std::size_t front = candidates.size();
    std::size_t known = front;
    const auto& listed = users.peek();
    candidates.reserve(candidates.size() + listed.size());
    for (std::size_t i = 1; i < listed.size(); ++i) {
        // Known without a look at the record (the load read the flags just now).
        if (excludedByLoad && listed[i] != guestUser) {
            if (!excludedByLoad->contains(listed[i].get())) {
                candidates.push_back(listed[i]);
                if (i < orderedEnd)
                    known = candidates.size();
            }
            continue;
        }
        // The record without taking a reference: the listed user holds it.
        const auto* record = static_cast<const UserRecord*>(listed[i]->recordPointer());
        if (!record) {
            logWarning("User record for " + listed[i]->description() + " is nil. Ignoring...");
            continue;
        }
        if (const auto flags = record->flags();
            !flags.guest && !flags.onlineAccountLogin && !flags.identity) {
            candidates.push_back(listed[i]);
            if (i < orderedEnd)
                known = candidates.size();
        }
    }

    const auto guestRecord = guestUser ? guestUser->userRecord() : nullptr;
    if (guestRecord && !guestRecord->isDisabledUser() && !sameAccount(guestUser.get(), current.get()))
        candidates.push_back(guestUser);

    if (ordered)
        autoLoginOrder_.replaceAll(std::move(candidates), front, known, current.get(), guestUser.get());
    else
        autoLoginOrder_.replaceAll(std::move(candidates), current.get(), guestUser.get());
    LoginController::shared().validateAutoLogin();
}

void AccountsController::addUser(std::int64_t uid) {
    if (uid < 0)
        return;
    const auto record = UserRecord::findUserByID(uid, false);
    if (!record || !shouldShow(*record))
        return;
    const auto name = record->name();
    if (name && *name == process_info::userName())
        return;
    if (record->isGuestUser())
        return;
    // A repeated added or enabled notification: the user is listed already, and a
    // second entry would count it twice (in the administrators too).
    auto& cache = AccountsCache::shared();
    if (alreadyListed(users.peek(), *record, {cache.user(uid), name ? cache.user(*name) : nullptr})) {
        logDebug("User " + std::to_string(uid) + " is listed already.");
        return;
    }

    auto user = makeUser(record);
    refreshVelmoraIDInfo(user);
    if (name)
        cache.userNameToGroupID[*name] = record->groupID();
    insert(user);
    if (!record->logsInWithOnlineAccount() && !record->isIdentity()) {
        const Account* current = me.peek().get();
        const Account* guestUser = guest.peek().get();
        autoLoginOrder_.insert(autoLoginOrder_.place(*user, current, guestUser), user, current, guestUser);
    }
    if (record->isAdministrator())
        admins.modify([&](auto& list) { list.push_back(user); });
    LoginController::shared().validateAutoLogin();
}

void AccountsController::addGroup(std::int64_t gid) {
    const auto record = GroupRecord::findGroupByID(gid);
    if (!record || !shouldShow(*record))
        return;
    // Nameless, as in the first load: the cache could not hold it, so nothing
    // would find it again to remove it or to see that it is listed.
    const auto name = record->name();
    if (!name)
        return;
    auto& cache = AccountsCache::shared();
    if (alreadyListed(groups.peek(), *record, {cache.group(gid), cache.group(*name)})) {
        logDebug("Group " + std::to_string(gid) + " is listed already.");
        return;
    }
    auto group = makeGroup(record);
    insert(group);
    group->loadMembers();
}

} // namespace pane
