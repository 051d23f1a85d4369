// Repeated display names: from the second holder of a name on (in list order),
// a row shows the name with the short name after it. The whole-list pass runs
// after the first load; a later change of one account looks only at the
// holders of the name it brought, as long as the lists showed no name twice
// before it (a pass over the whole list would then change nothing else). The
// lists' display names are written only here and when a model is made.

#include <algorithm>
#include <utility>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"

namespace pane {

namespace {

bool isGuest(const Account& account) {
    return account.kind() == Account::Kind::guest;
}
bool never(const Account&) {
    return false;
}

template <typename T> bool lists(const std::vector<std::shared_ptr<T>>& listed, const Account* model) {
    return std::any_of(listed.begin(), listed.end(), [&](const auto& entry) { return entry.get() == model; });
}

// The accounts the pass looks at (the guest never counts among the users).
template <typename T, typename Skip>
std::size_t countedIn(const std::vector<std::shared_ptr<T>>& listed, Skip skip) {
    return static_cast<std::size_t>(
        std::count_if(listed.begin(), listed.end(), [&](const auto& entry) { return !skip(*entry); }));
}

// The pass over the whole list: each model whose name an earlier one shows
// already gets the extended name (or its plain one, when that is free). It
// decides on the names shown when it starts; `known` counts the names shown
// when it ends.
template <typename T, typename Skip, typename Decide>
void passOver(const std::vector<std::shared_ptr<T>>& listed, ShownNames& known, Skip skip, Decide decide) {
    known.reserve(listed.size());
    std::vector<std::pair<T*, std::string>> changed; // the model and the name it showed
    for (const auto& model : listed) {
        if (skip(*model))
            continue;
        const std::string& shown = model->displayName.peek();
        const bool repeated = known.add(shown) > 1;
        if (!repeated)
            continue;
        auto name = decide(*model);
        if (name != shown) {
            changed.emplace_back(model.get(), shown);
            model->displayName = std::move(name);
        }
    }
    for (const auto& [model, before] : changed) {
        known.remove(before);
        known.add(model->displayName.peek());
    }
}

// What the whole-list pass does when `name` is the only name shown twice: the
// holders after the first change, deciding as the pass would.
template <typename T, typename Skip, typename Plain, typename Extended>
void passOverHolders(const std::vector<std::shared_ptr<T>>& listed, const std::string& name,
                     ShownNames& known, Skip skip, Plain plain, Extended extended) {
    if (known.holders(name) < 2)
        return;
    const std::string repeated = name;
    auto shownUpTo = [&](std::size_t last, const std::string& wanted) {
        for (std::size_t j = 0; j <= last; ++j)
            if (!skip(*listed[j]) && listed[j]->displayName.peek() == wanted)
                return true;
        return false;
    };
    std::vector<std::pair<std::shared_ptr<T>, std::string>> changes;
    bool first = true;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const auto& model = listed[i];
        if (skip(*model) || model->displayName.peek() != repeated)
            continue;
        if (std::exchange(first, false))
            continue;
        auto own = plain(*model);
        auto next = (own == repeated || shownUpTo(i, own)) ? extended(*model, own) : own;
        if (next != repeated)
            changes.emplace_back(model, std::move(next));
    }
    for (auto& [model, next] : changes) {
        known.remove(repeated);
        known.add(next);
        model->displayName = std::move(next);
    }
}

} // namespace

void AccountsController::updateDuplicateUserNames() {
    passOver(users.peek(), knownUserNames, isGuest,
             [this](const Account& user) { return displayName(user); });
}

void AccountsController::updateDuplicateGroupNames() {
    passOver(groups.peek(), knownGroupNames, never,
             [this](const Account& group) { return displayName(group); });
}

bool AccountsController::userNamesCounted() {
    return !repeatedNamesByFullPass_ && !knownUserNames.repeats() &&
           countedIn(users.peek(), isGuest) == knownUserNames.accounts();
}

bool AccountsController::groupNamesCounted() {
    return !repeatedNamesByFullPass_ && !knownGroupNames.repeats() &&
           countedIn(groups.peek(), never) == knownGroupNames.accounts();
}

void AccountsController::updateRepeatedUserName(const std::string& name) {
    passOverHolders(
        users.peek(), name, knownUserNames, isGuest,
        [this](const Account& user) { return plainDisplayName(user); },
        [this](const Account& user, const std::string& plain) { return extendedDisplayName(user, plain); });
}

void AccountsController::updateRepeatedGroupName(const std::string& name) {
    passOverHolders(
        groups.peek(), name, knownGroupNames, never,
        [this](const Account& group) { return plainDisplayName(group); },
        [this](const Account& group, const std::string& plain) { return extendedDisplayName(group, plain); });
}

void AccountsController::renameUser(const std::shared_ptr<User>& user) {
    if (!userNamesCounted()) {
        knownUserNames.clear();
        user->displayName = displayName(*user);
        updateDuplicateUserNames();
        return;
    }
    const bool counted = !isGuest(*user) && lists(users.peek(), user.get());
    if (counted)
        knownUserNames.remove(user->displayName.peek());
    user->displayName = plainDisplayName(*user);
    if (!counted)
        return;
    const std::string name = user->displayName.peek();
    knownUserNames.add(name);
    updateRepeatedUserName(name);
}

void AccountsController::renameGroup(const std::shared_ptr<Group>& group) {
    if (!groupNamesCounted()) {
        knownGroupNames.clear();
        group->displayName = displayName(*group);
        updateDuplicateGroupNames();
        return;
    }
    const bool counted = lists(groups.peek(), group.get());
    if (counted)
        knownGroupNames.remove(group->displayName.peek());
    group->displayName = plainDisplayName(*group);
    if (!counted)
        return;
    const std::string name = group->displayName.peek();
    knownGroupNames.add(name);
    updateRepeatedGroupName(name);
}

// The new model is made with nothing known, as by the first load.
void AccountsController::addUserWithName(std::int64_t uid) {
    const bool counted = userNamesCounted();
    auto known = std::exchange(knownUserNames, {});
    const auto before = users.peek().size();
    addUser(uid);
    if (counted) {
        knownUserNames = std::move(known);
        if (users.peek().size() == before)
            return;
        const auto added = AccountsCache::shared().user(uid);
        if (added && !isGuest(*added) && lists(users.peek(), added.get())) {
            const std::string name = added->displayName.peek();
            knownUserNames.add(name);
            if (countedIn(users.peek(), isGuest) == knownUserNames.accounts()) {
                updateRepeatedUserName(name);
                return;
            }
        }
    }
    knownUserNames.clear();
    updateDuplicateUserNames();
}

void AccountsController::addGroupWithName(std::int64_t gid) {
    const bool counted = groupNamesCounted();
    auto known = std::exchange(knownGroupNames, {});
    const auto before = groups.peek().size();
    addGroup(gid);
    if (counted) {
        knownGroupNames = std::move(known);
        if (groups.peek().size() == before)
            return;
        const auto added = AccountsCache::shared().group(gid);
        if (added && lists(groups.peek(), added.get())) {
            const std::string name = added->displayName.peek();
            knownGroupNames.add(name);
            if (countedIn(groups.peek(), never) == knownGroupNames.accounts()) {
                updateRepeatedGroupName(name);
                return;
            }
        }
    }
    knownGroupNames.clear();
    updateDuplicateGroupNames();
}

// With no name shown twice, one fewer holder leaves every other name as it is.
void AccountsController::eraseUserWithName(std::size_t index) {
    if (userNamesCounted()) {
        if (const auto& erased = users.peek()[index]; !isGuest(*erased))
            knownUserNames.remove(erased->displayName.peek());
        usersOrder_.erase(index);
        return;
    }
    knownUserNames.clear();
    usersOrder_.erase(index);
    updateDuplicateUserNames();
}

void AccountsController::eraseGroupWithName(std::size_t index) {
    if (groupNamesCounted()) {
        knownGroupNames.remove(groups.peek()[index]->displayName.peek());
        groupsOrder_.erase(index);
        return;
    }
    knownGroupNames.clear();
    groupsOrder_.erase(index);
    updateDuplicateGroupNames();
}

} // namespace pane
