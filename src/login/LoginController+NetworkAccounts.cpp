// The allowed network accounts: the custom group's members (users) and nested
// groups, as the options sheet lists them, and the picker that adds to them.

#include <algorithm>
#include <utility>

#include "login/LoginController.h"
#include "platform/DirectoryNode.h"
#include "platform/Identities.h"
#include "platform/IdentityPicker.h"

namespace pane {

namespace {
// An absent list reads as an empty one, so the loops below need no check of their own. It returns
// by value, which keeps the vector alive for a range-for even though the optional it came from is
// a temporary.
std::vector<std::string> orEmpty(std::optional<std::vector<std::string>> list) {
    return list.value_or(std::vector<std::string>{});
}
} // namespace

// The list is emptied at once and refilled one account at a time: a worker looks up every GUID and
// hands each account it finds to the main queue. Raising the generation first makes appends still
// queued by an earlier reload or addition out of date, so they cannot land in the fresh list.
void LoginController::reloadAllowedNetworkAccounts() {
    const auto generation = ++reloadGeneration_;
    allowedNetworkAccounts.modify([](std::vector<NetworkAccount>& list) { list.clear(); });
    // A copy of the reference goes to the worker, so the controller's field is not read off the
    // main queue.
    const auto custom = loginWindowNetAccountsGroup;
    if (!custom)
        return;
    showProgress.set(true);
    Scheduler::global(Priority::userInteractive).async([custom, generation] {
        const auto queue = [generation](const std::string& guid, bool isUser) {
            if (auto account = networkAccount(guid, isUser))
                Scheduler::main().async([account = *account, generation] {
                    LoginController::shared().appendNetworkAccount(account, generation);
                });
        };
        for (const auto& guid : orEmpty(custom->arrayOfMemberGUIDs()))
            queue(guid, true);
        for (const auto& guid : orEmpty(custom->arrayOfNestedGUIDs()))
            queue(guid, false);
        // Queued after the appends of both loops. If reload 4 finishes while reload 5 is running,
        // 4 no longer equals the current generation and the progress indicator is left for reload
        // 5 to end.
        Scheduler::main().async([generation] {
            auto& controller = LoginController::shared();
            if (generation == controller.reloadGeneration_)
                controller.showProgress.set(false);
        });
    });
}

// The generation is compared on arrival, not when the append is queued, because a reload may start
// in between. An id that is already listed is dropped, since a reload and the lookup after an
// addition can both deliver the same account.
void LoginController::appendNetworkAccount(const NetworkAccount& account, std::uint64_t generation) {
    if (generation != reloadGeneration_)
        return;
    const auto& listed = allowedNetworkAccounts.peek();
    if (std::any_of(listed.begin(), listed.end(),
                    [&](const NetworkAccount& one) { return one.id == account.id; }))
        return;
    allowedNetworkAccounts.modify([&](std::vector<NetworkAccount>& list) { list.push_back(account); });
}

// Static and without use of controller state, so the workers can call it off the main queue. A
// GUID that does not parse, a query that fails and a query without results all give nothing, and
// the account is then left out of the list.
std::optional<NetworkAccount> LoginController::networkAccount(const std::string& guid, bool isUser) {
    const auto uuid = UUID::parse(guid);
    if (!uuid)
        return std::nullopt;
    const auto query = IdentityQuery::byUUID(*uuid, NetworkIdentityAuthority::defaultAuthority());
    if (!query || !query->execute() || query->results().empty())
        return std::nullopt;
    const auto& identity = query->results().front();
    if (isUser)
        return NetworkAccount{guid, identity.fullName, std::nullopt, NetworkAccountType::user};
    // Just groups carry the POSIX name: removeNetworkAccounts finds a group's record by it, while
    // users are removed by their GUID.
    return NetworkAccount{guid, identity.fullName, identity.posixName, NetworkAccountType::group};
}

IdentityPicker& LoginController::identityPicker() {
    if (!identityPicker_) {
        identityPicker_ = std::make_shared<IdentityPicker>();
        // Set up to offer network users alone: groups, contacts, local, hidden and sharing-only
        // identities are all turned off.
        auto& picker = *identityPicker_;
        picker.setAllowsMultipleSelection(true);
        picker.setShowsHiddenIdentities(false);
        picker.setShowsGroups(false);
        picker.setShowsUsers(true);
        picker.setShowsLocalIdentities(false);
        picker.setShowsSharingOnlyUsers(false);
        picker.setShowsNetworkIdentities(true);
        picker.setShowsNewPersonButton(false);
        picker.setShowsContacts(false);
    }
    // Later calls get the same object, which is how addIdentities can read the selection of the
    // picker that has just run.
    return *identityPicker_;
}

// The flag has to be set before the picker runs: without a window runIdentityPicker calls
// addIdentities straight away, and that call uses the flag up.
void LoginController::pickAccountsToAllow() {
    nestAfterPicking_ = true;
    runIdentityPicker();
}

void LoginController::runIdentityPicker() {
    const auto shown = window.lock();
    if (!shown) {
        // Nowhere to show the picker: as if it had been cancelled.
        addIdentities(IdentityPicker::cancel);
        return;
    }
    identityPicker().runModalForWindow(
        *shown, [](int response) { LoginController::shared().addIdentities(response); });
}

// Takes the end of the picker, cancelled or not. Usable entries are collected first and added
// afterwards, so that the nesting and the access state are handled once for the whole selection.
void LoginController::addIdentities(int response) {
    // Read and cleared in one step on every path, so a cancelled picker leaves no request to nest
    // for the next one.
    const bool nest = std::exchange(nestAfterPicking_, false);
    if (response != pickerOK) {
        // Cancelled with nothing listed: the access state is worked out again from the groups, as
        // no account backs a choice of selected accounts.
        if (allowedNetworkAccounts.peek().empty())
            updateNetworkUserAccessState();
        return;
    }
    std::vector<NetworkAccount> picked;
    for (const auto& identity : identityPicker().identities()) {
        if (!identity.hasIdentity || !identity.fullName || !identity.uuid ||
            identity.kind == PickedIdentity::Kind::other)
            continue;
        // Asked for once a usable entry turns up, so a selection without one creates no group. If
        // there is still no group, the method ends and nothing collected so far is added.
        createLoginWindowNetAccountsGroup();
        if (!loginWindowNetAccountsGroup)
            return;
        const auto type = identity.kind == PickedIdentity::Kind::user ? NetworkAccountType::user
                                                                      : NetworkAccountType::group;
        NetworkAccount account{identity.uuid->string(), *identity.fullName, std::nullopt, type};
        // Equal entries are added once, which also keeps the number of lookups down.
        if (std::find(picked.begin(), picked.end(), account) == picked.end())
            picked.push_back(std::move(account));
    }
    for (const auto& account : picked)
        addNetworkAccount(account);
    // Chosen while switching to "only these": they count once the access group nests them.
    if (nest && !picked.empty() && loginWindowAccessGroup && loginWindowNetAccountsGroup &&
        !loginWindowAccessGroup->hasNestedGroup(loginWindowNetAccountsGroup))
        loginWindowAccessGroup->addNestedGroup(*loginWindowNetAccountsGroup);
    updateNetworkUserAccessState();
}

// Needs loginWindowNetAccountsGroup to be set, as it is dereferenced unchecked; addIdentities
// returns early without it. Groups are nested by the record found under their name, users are
// added by UUID.
void LoginController::addNetworkAccount(const NetworkAccount& account) {
    showProgress.set(true);
    const auto& custom = *loginWindowNetAccountsGroup;
    if (account.type == NetworkAccountType::group) {
        if (const auto group = GroupRecord::findGroupByName(account.name, DirectoryNode::openSearchNode()))
            custom.addNestedGroup(*group);
    } else {
        custom.addMemberUUID(account.id, account.name);
    }
    lookUpAddedAccount(account);
}

// The list gets the account as the directory returns it, not as it was picked, because the picked
// one has no POSIX name. The counter keeps the progress shown until the last lookup is back: with
// three accounts it goes from 3 through 2 and 1 to 0, and only 0 hides the indicator.
void LoginController::lookUpAddedAccount(const NetworkAccount& account) {
    ++pendingAdditionLookups_;
    const auto generation = reloadGeneration_;
    Scheduler::global(Priority::userInteractive).async([account, generation] {
        auto found = networkAccount(account.id, account.type == NetworkAccountType::user);
        Scheduler::main().async([found = std::move(found), generation] {
            auto& controller = LoginController::shared();
            if (found)
                controller.appendNetworkAccount(*found, generation);
            // Counted down even when nothing was found or a reload made the append out of date;
            // otherwise the indicator would stay on.
            if (--controller.pendingAdditionLookups_ == 0)
                controller.showProgress.set(false);
        });
    });
}

// Splits the list into accounts to keep and accounts to take out of the custom group. Ids that are
// not listed are ignored.
void LoginController::removeNetworkAccounts(const std::set<std::string>& ids) {
    const auto custom = loginWindowNetAccountsGroup;
    std::vector<NetworkAccount> kept;
    for (const auto& account : allowedNetworkAccounts.peek()) {
        if (!ids.contains(account.id)) {
            kept.push_back(account);
            continue;
        }
        // Without a custom group there is no membership to undo, and the account just leaves the
        // list.
        if (!custom)
            continue;
        if (account.type == NetworkAccountType::user) {
            custom->removeMemberUUID(account.id, std::nullopt);
        } else if (const auto group =
                       GroupRecord::findGroupByName(account.posixName, DirectoryNode::openSearchNode())) {
            custom->removeNestedGroup(*group);
        }
    }
    // Replaced in one change after the loop, because the loop is still reading the list through
    // peek.
    allowedNetworkAccounts.modify([&](std::vector<NetworkAccount>& list) { list = std::move(kept); });
    updateNetworkUserAccessState();
}

} // namespace pane
