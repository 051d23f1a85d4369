// The allowed network accounts: the reload of the custom group, the identity
// picker and what it adds, removals, and the search-policy watch.

#include "core/AccountNotifications.h"
#include "login/NetworkUsersFixture.h"
#include "platform/DynamicStore.h"
#include "platform/SearchPolicyTrigger.h"

namespace pane::testing {
namespace {

using Type = LoginController::AllowedNetworkAccountType;

// The fixed number 7 differs from ScriptedPicker's initial shownOn of -1, so a test can tell that
// the picker was given this window.
class SheetWindow final : public PlatformWindow {
public:
    int windowNumber() const override { return 7; }
};

class NetworkAccounts : public NetworkUsersFixture {
protected:
    // addGroup hands back a copy, so the members and nested groups set here reach the machine only
    // through updateGroup. The GUIDs need not resolve to anyone.
    void withCustomGroup(std::vector<std::string> members, std::vector<std::string> nested = {}) {
        auto group = addGroup(custom, 300);
        group.memberGUIDs = std::move(members);
        group.nestedGroups = std::move(nested);
        machine->updateGroup(group);
    }
    // The arrangement in which all network users may log in: the access group nests both local and
    // network accounts. Both inner groups come from the fixture's build, and nest needs them to
    // exist.
    void withAccessGroup() {
        addGroup(access, 301);
        nest(access, "localaccounts");
        nest(access, "netaccounts");
    }
    // Keeps order and duplicates, so comparing the result also checks that no account is listed
    // twice.
    std::vector<std::string> listed() const {
        std::vector<std::string> out;
        for (const auto& account : LoginController::shared().allowedNetworkAccounts.peek())
            out.push_back(account.name);
        return out;
    }
    // Unlike started(), this sets showNetAccounts and then runs a reload to its end, so the list
    // is settled before the test acts.
    LoginController& opened() {
        auto& controller = started();
        controller.showNetAccounts = true;
        controller.reloadAllowedNetworkAccounts();
        scheduler.runUntilIdle();
        return controller;
    }
    // The counter makes each policy new, /Net/1 and then /Net/2, so no call sets the same policy
    // as the one before.
    void changeSearchPolicy() {
        network_directory::setSearchPolicy({"/Local/Default", "/Net/" + std::to_string(++policy_)});
    }

    std::shared_ptr<SheetWindow> sheetWindow = std::make_shared<SheetWindow>();
    ScriptedPicker picker;

private:
    int policy_ = 0;
};

TEST_F(NetworkAccounts, aReloadListsResolvedMembersThenGroups) {
    // Three GUIDs go in and two accounts come out: the one beginning with D4 is not in the
    // directory and is dropped. The user is listed without a short name, the group with one.
    withCustomGroup({annGUID, "D4D4D4D4-0000-4000-8000-000000000004"}, {crewGUID});
    auto& controller = opened();
    const auto& list = controller.allowedNetworkAccounts.peek();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], (NetworkAccount{annGUID, "Ann Net", std::nullopt, NetworkAccountType::user}));
    EXPECT_EQ(list[1], (NetworkAccount{crewGUID, "Crew", "crew", NetworkAccountType::group}));
    EXPECT_FALSE(controller.showProgress.peek());
}

TEST_F(NetworkAccounts, withoutACustomGroupAReloadEmptiesTheListAndShowsNoProgress) {
    auto& controller = started();
    int told = 0;
    // Subscribing after started() keeps the start-up's own changes out of the count. The reload
    // has nothing to look up, so the list is told before the scheduler runs.
    auto subscription = controller.allowedNetworkAccounts.subscribe([&] { ++told; });
    controller.reloadAllowedNetworkAccounts();
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(controller.showProgress.peek());
}

TEST_F(NetworkAccounts, overlappingReloadsListEachAccountOnce) {
    withCustomGroup({annGUID, benGUID});
    auto& controller = started();
    controller.reloadAllowedNetworkAccounts();
    // The second reload begins before the scheduler has run the work of the first. If both added
    // their answers, the list would hold four names instead of two.
    controller.reloadAllowedNetworkAccounts();
    scheduler.runUntilIdle();
    EXPECT_EQ(listed(), (std::vector<std::string>{"Ann Net", "Ben Net"}));
    EXPECT_FALSE(controller.showProgress.peek());
}

TEST_F(NetworkAccounts, thePickerOffersNetworkUsersOnlySeveralAtOnce) {
    auto& controller = started();
    const auto& configuration = controller.identityPicker().configuration;
    EXPECT_TRUE(configuration.allowsMultipleSelection);
    EXPECT_TRUE(configuration.showsUsers);
    EXPECT_TRUE(configuration.showsNetworkIdentities);
    EXPECT_FALSE(configuration.showsGroups || configuration.showsHiddenIdentities ||
                 configuration.showsLocalIdentities || configuration.showsSharingOnlyUsers ||
                 configuration.showsNewPersonButton || configuration.showsContacts);
}

// No custom group exists, so the list is empty and choosing selected has to ask for accounts. The
// network accounts are already unnested while the picker is open. Cancelling then leaves network
// logins off and the type back at all.
TEST_F(NetworkAccounts, choosingSelectedWithAnEmptyListOpensThePickerAndUnnestsAtOnce) {
    withAccessGroup();
    auto& controller = opened();
    controller.window = sheetWindow;
    controller.setAllowedNetworkAccountType(Type::selected);
    scheduler.runUntilIdle();
    EXPECT_EQ(picker.shownOn, 7);
    EXPECT_FALSE(nests(access, "netaccounts"));
    ASSERT_TRUE(picker.open());
    picker.cancel();
    scheduler.runUntilIdle();
    EXPECT_FALSE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
}

TEST_F(NetworkAccounts, accountsPickedWhileChoosingSelectedAreNestedAndAllowed) {
    withAccessGroup();
    auto& controller = opened();
    controller.window = sheetWindow;
    controller.setAllowedNetworkAccountType(Type::selected);
    scheduler.runUntilIdle();
    // The custom group has not been made by this test, so the addition must create it, add the
    // member and nest it in the access group. Network logins count as allowed only after that,
    // which is why the state is read once the scheduler is idle.
    picker.pick({networkUser(annGUID, "Ann Net")});
    scheduler.runUntilIdle();
    EXPECT_TRUE(nests(access, custom));
    EXPECT_EQ(group(custom)->memberGUIDs, std::vector<std::string>{annGUID});
    EXPECT_TRUE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::selected);
    EXPECT_EQ(listed(), std::vector<std::string>{"Ann Net"});
    EXPECT_FALSE(controller.showProgress.peek());
}

TEST_F(NetworkAccounts, pickingWhileAllAddsToTheCustomGroupAndNestsNothing) {
    withAccessGroup();
    auto& controller = opened();
    controller.window = sheetWindow;
    // Opening the picker directly, without setAllowedNetworkAccountType, keeps the type at all.
    // The callback passes on just the response, since the controller takes the identities from its
    // picker.
    controller.identityPicker().runModalForWindow(
        *sheetWindow, [](int response) { LoginController::shared().addIdentities(response); });
    // The same person picked twice must give one member GUID and one listed name.
    picker.pick({networkUser(benGUID, "Ben Net"), networkUser(benGUID, "Ben Net")});
    scheduler.runUntilIdle();
    EXPECT_EQ(group(custom)->memberGUIDs, std::vector<std::string>{benGUID});
    EXPECT_FALSE(nests(access, custom));
    EXPECT_EQ(listed(), std::vector<std::string>{"Ben Net"});
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
}

// With no window set, the presenter is not reached at all, and the outcome equals that of a
// cancelled picker: logins off and the type at all.
TEST_F(NetworkAccounts, withoutAWindowThePickerCountsAsCancelled) {
    withAccessGroup();
    auto& controller = opened();
    controller.setAllowedNetworkAccountType(Type::selected);
    scheduler.runUntilIdle();
    EXPECT_EQ(picker.shown, 0);
    EXPECT_FALSE(controller.allowNetworkUsersToLoginState.peek());
    EXPECT_EQ(controller.allowedNetworkAccountType.peek(), Type::all);
}

TEST_F(NetworkAccounts, anAdditionWhoseLookupsAllFailEndsWithoutProgress) {
    withCustomGroup({});
    auto& controller = opened();
    // The directory goes away after the first reload, so the picked GUID can no longer be
    // resolved. Progress must still end although no lookup brings an account.
    machine->updateSection<NetworkDirectorySection>([](NetworkDirectorySection& d) { d.connected = false; });
    controller.window = sheetWindow;
    controller.identityPicker().runModalForWindow(
        *sheetWindow, [](int response) { LoginController::shared().addIdentities(response); });
    picker.pick({networkUser(annGUID, "Ann Net")});
    scheduler.runUntilIdle();
    EXPECT_TRUE(listed().empty());
    EXPECT_FALSE(controller.showProgress.peek());
}

TEST_F(NetworkAccounts, removingAUserPassesNoNameAndAMissingGroupStillLeavesTheList) {
    withCustomGroup({annGUID}, {crewGUID});
    auto& controller = opened();
    // Taken after the set-up, so that just the removal's own writes are compared.
    const auto before = journalSize();
    // Two GUIDs are removed with one write: Ann is a member, while Crew exists in the directory
    // but not as a group on the machine. Both leave the list at once, without a run of the
    // scheduler.
    controller.removeNetworkAccounts({annGUID, crewGUID});
    EXPECT_TRUE(listed().empty());
    EXPECT_EQ(writesSince(before), std::vector<std::string>{"removeMemberGUID"});
    EXPECT_TRUE(group(custom)->memberGUIDs.empty());
}

// A change restarts the two-second wait. Changes at 0, 0.5 and 1.0 s give nothing by 2.9 s, where
// a wait counted from the first would have ended at 2.0, and one update by 3.1 s. The last two
// changes are 2.5 s apart, so each gives its own update, three in all.
TEST_F(NetworkAccounts, searchPolicyChangesLessThanTwoSecondsApartGiveOneUpdate) {
    auto& controller = opened();
    int reloads = 0;
    auto subscription = controller.allowedNetworkAccounts.subscribe([&] { ++reloads; });
    changeSearchPolicy();
    scheduler.advance(0.5);
    changeSearchPolicy();
    scheduler.advance(0.5);
    changeSearchPolicy();
    scheduler.advance(1.9);
    EXPECT_EQ(reloads, 0);
    scheduler.advance(0.2); // 3.1 s
    EXPECT_EQ(reloads, 1);
    changeSearchPolicy();
    scheduler.advance(2.5);
    changeSearchPolicy();
    scheduler.advance(2.5);
    EXPECT_EQ(reloads, 3);
}

TEST_F(NetworkAccounts, beforeOptionsAnUpdateDoesNotReloadTheAccounts) {
    // The directory must be disconnected before the controller is made, or the options would
    // already show. started() also leaves showNetAccounts unset, so the later update turns the
    // options on without reloading the list.
    machine->updateSection<NetworkDirectorySection>([](NetworkDirectorySection& d) { d.connected = false; });
    auto& controller = started();
    EXPECT_FALSE(controller.showNetworkUserOptions.peek());
    int reloads = 0;
    auto subscription = controller.allowedNetworkAccounts.subscribe([&] { ++reloads; });
    machine->updateSection<NetworkDirectorySection>([](NetworkDirectorySection& d) { d.connected = true; });
    changeSearchPolicy();
    scheduler.advance(2.1);
    scheduler.runUntilIdle();
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(controller.showNetworkUserOptions.peek());
}

TEST_F(NetworkAccounts, keysThatFailToSetLeaveThePaneWithoutUpdates) {
    // Set before the controller exists, because its keys are set while it starts. The pane still
    // shows its options; what it loses is the later updates, hence the wait of 3 s, longer than
    // the two-second delay.
    machine->updateSection<NetworkDirectorySection>(
        [](NetworkDirectorySection& d) { d.notificationKeysFail = true; });
    auto& controller = opened();
    EXPECT_TRUE(log.contains(LogLevel::error, "Could not set notification keys on dynamic store."));
    EXPECT_TRUE(controller.showNetworkUserOptions.peek());
    int reloads = 0;
    auto subscription = controller.allowedNetworkAccounts.subscribe([&] { ++reloads; });
    changeSearchPolicy();
    scheduler.advance(3);
    EXPECT_EQ(reloads, 0);
}

// The update does run after 2.1 s, but the network is as reachable as before, so setting the same
// value must not reach subscribers.
TEST_F(NetworkAccounts, anEqualNetworkAnswerTellsNobody) {
    auto& controller = opened();
    int told = 0;
    auto subscription = controller.showNetworkUserOptions.subscribe([&] { ++told; });
    changeSearchPolicy();
    scheduler.advance(2.1);
    scheduler.runUntilIdle();
    EXPECT_EQ(told, 0);
}

// Checks both directions: a change of the policy reaches the dynamic store's subscriber and the
// trigger, and so does a change announced through SearchPolicyTrigger. Each count rises by exactly
// one per change, so neither side echoes the other.
TEST_F(NetworkAccounts, aTriggerHearsTheSearchPolicyChangeToo) {
    int heard = 0;
    int triggered = 0;
    auto subscription =
        subscribeToDynamicStoreKey(std::string(searchPolicyChangedNotification), [&] { ++heard; });
    const auto trigger = SearchPolicyTrigger::create(0xF, [&] { ++triggered; });
    changeSearchPolicy();
    scheduler.runUntilIdle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(triggered, 1) << "the directory servers' trigger hears the same change";

    SearchPolicyTrigger::searchPolicyChanged(); // as a server bound or unbound
    scheduler.runUntilIdle();
    EXPECT_EQ(heard, 2) << "the dynamic store hears the binding's change";
    EXPECT_EQ(triggered, 2);
}

TEST_F(NetworkAccounts, aSessionLetGoIsCalledBackNoMoreAndTheControllerLetsGoOfItsOwn) {
    int calls = 0;
    // The static pointer lets the callback reach this test's count without capturing anything.
    static int* counter = nullptr;
    counter = &calls;
    const auto session = DynamicStoreConnection::create(
        "test", [](DynamicStoreConnection&, const std::vector<std::string>&, void*) { ++*counter; }, nullptr);
    ASSERT_TRUE(session->setNotificationKeys({std::string(searchPolicyChangedNotification)}));
    started();
    reset(); // the controller goes and lets go of its session
    changeSearchPolicy();
    scheduler.runUntilIdle();
    // The controller's release must not disturb other sessions: this one still hears the change
    // once. After invalidate, the next change leaves the count at 1.
    EXPECT_EQ(calls, 1);
    session->invalidate();
    changeSearchPolicy();
    scheduler.runUntilIdle();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(log.contains("Could not set notification keys"));
}

} // namespace
} // namespace pane::testing
