/*
 * Checks how loadMembers on a group turns the user names and nested group GUIDs of its record into
 * models held by the shared AccountsCache. The fixture builds a machine, enters a chosen set of
 * models in the cache and keeps the same pointers for comparison. A test then prepares a record or
 * a model, calls loadMembers, drains the scheduler and looks at userMembers and groupMembers.
 * Lookups run as scheduled work, and several tests use the gap before runUntilIdle to slip in a
 * second load or a newer model.
 */
#include <gtest/gtest.h>

#include "core/AccountFixture.h"
#include "foundation/UUID.h"

using namespace pane;
using pane::testing::AccountFixture;
using pane::testing::MachineBuilder;

namespace {

class GroupMembers : public AccountFixture {
protected:
    void build(MachineBuilder& builder) override {
        AccountFixture::build(builder);
        // The "hidden" group and "_daemon" get records here but no model in SetUp, so a record can
        // name accounts that exist and still are not in the cache.
        builder.user("_daemon", "System Daemon", 1).group("crew", "Crew", 700).group("hidden", "Hidden", 701);
    }
    void SetUp() override {
        AccountFixture::SetUp();
        // What the pane's lists show, as the loading enters it.
        for (const char* name : {"ana", "ben", "cleo"}) {
            users[name] = makeUser(name);
            cache.add(users[name]);
        }
        for (const char* name : {"staff", "team", "crew"}) {
            groups[name] = makeGroup(name);
            cache.add(groups[name]);
        }
        // Guest is in the cache, so its absence from a loaded list shows that it is skipped on
        // purpose and not merely unknown.
        cache.add(makeUser("Guest"));
    }
    std::string guidOf(const std::string& group) const { return machine->groupByName(group)->guid; }
    std::string userGUIDOf(const std::string& user) const { return machine->userByName(user)->guid; }

    // Gives bare addresses, so comparisons are by identity: another model made for the same name
    // would not match.
    static std::vector<Account*> members(const Observed<std::vector<AccountRef>, AccountListEqual>& list) {
        std::vector<Account*> out;
        for (const auto& member : list.peek())
            out.push_back(member.get());
        return out;
    }

    AccountsCache& cache = AccountsCache::shared();
    std::map<std::string, std::shared_ptr<User>> users;
    std::map<std::string, std::shared_ptr<Group>> groups;
};

TEST_F(GroupMembers, ResolvesMembersToTheCachedModelsInRecordOrder) {
    changeGroup("team", [&](GroupData& g) {
        g.members = {"cleo", "nobody", "Guest", "_daemon", "ana", "cleo"};
        // A random UUID is well formed but has no record, which is a different case from the text
        // that does not parse.
        g.nestedGroups = {guidOf("staff"),   "not-a-uuid",     UUID::random().string(),
                          userGUIDOf("ben"), guidOf("hidden"), guidOf("crew")};
    });
    auto& team = groups["team"];
    team->loadMembers();
    EXPECT_TRUE(team->userMembers.peek().empty());
    scheduler.runUntilIdle();

    // Unknown, guest and system names are skipped; a name listed twice is there twice.
    EXPECT_EQ(members(team->userMembers),
              (std::vector<Account*>{users["cleo"].get(), users["ana"].get(), users["cleo"].get()}));
    // Bad GUIDs, a user's GUID and a group the lists do not show are skipped.
    auto nested = members(team->groupMembers);
    // Sorted by address because the order of nested groups is not checked here; the user list
    // above is compared unsorted, since its order matters.
    std::sort(nested.begin(), nested.end());
    std::vector<Account*> expected{groups["staff"].get(), groups["crew"].get()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(nested, expected);
}

TEST_F(GroupMembers, ListsChangeOnTheMainQueueOnly) {
    auto& staff = groups["staff"];
    int offMain = 0;
    auto subscription = staff->userMembers.subscribe([&] { offMain += !Scheduler::onMainThread(); });
    staff->loadMembers();
    scheduler.runUntilIdle();
    // Without this check the test would also pass if nothing had been loaded and no change had
    // been announced.
    EXPECT_EQ(staff->userMembers.peek().size(), 2u);
    EXPECT_EQ(offMain, 0);
}

TEST_F(GroupMembers, EmptyRecordEmptiesBothListsAndNotifies) {
    auto& crew = groups["crew"];
    // A leftover member that the record does not have; the counters are made afterwards, so this
    // assignment is not counted.
    crew->userMembers = {users["ana"]};
    NotificationCounter userCount(crew->userMembers);
    NotificationCounter groupCount(crew->groupMembers);
    crew->loadMembers();
    scheduler.runUntilIdle();
    EXPECT_TRUE(crew->userMembers.peek().empty());
    EXPECT_TRUE(crew->groupMembers.peek().empty());
    EXPECT_EQ(userCount.count(), 1);
    EXPECT_EQ(groupCount.count(), 1); // also when the list was already empty
}

TEST_F(GroupMembers, AGroupOfAnotherKindIsLeftAlone) {
    auto& staff = groups["staff"];
    staff->userMembers = {users["cleo"]};
    // With this kind loadMembers does not even empty the list: cleo stays and observers hear
    // nothing.
    staff->setKind(Account::Kind::invalid);
    NotificationCounter userCount(staff->userMembers);
    staff->loadMembers();
    scheduler.runUntilIdle();
    EXPECT_EQ(userCount.count(), 0);
    EXPECT_EQ(members(staff->userMembers), (std::vector<Account*>{users["cleo"].get()}));
}

TEST_F(GroupMembers, AGroupWithoutItsRecordOnlyEmptiesItsLists) {
    auto& staff = groups["staff"];
    staff->userMembers = {users["cleo"]};
    staff->setBacking(nullptr);
    staff->loadMembers();
    // Zero tasks ran: without a record the lists are emptied inside the call and no lookup is
    // queued.
    EXPECT_EQ(scheduler.runUntilIdle(), 0);
    EXPECT_TRUE(staff->userMembers.peek().empty());
}

TEST_F(GroupMembers, QuickReloadsLeaveNoStaleOrDuplicateMembers) {
    auto& staff = groups["staff"];
    changeGroup("staff", [&](GroupData& g) { g.nestedGroups = {guidOf("team")}; });
    staff->loadMembers();
    // Before the first load's lookups run, ana leaves and the nesting goes.
    changeGroup("staff", [&](GroupData& g) {
        g.members = {"ben"};
        g.nestedGroups = {guidOf("crew")};
    });
    staff->loadMembers();
    scheduler.runUntilIdle();
    EXPECT_EQ(members(staff->userMembers), (std::vector<Account*>{users["ben"].get()}));
    EXPECT_EQ(members(staff->groupMembers), (std::vector<Account*>{groups["crew"].get()}));

    // A reload between the first load's two hops drops its pending appends too.
    staff->loadMembers();
    scheduler.runUntilIdle();
    // Two loads with no draining between them: if both appended, ben and crew would each be listed
    // twice.
    staff->loadMembers();
    staff->loadMembers();
    scheduler.runUntilIdle();
    EXPECT_EQ(members(staff->userMembers), (std::vector<Account*>{users["ben"].get()}));
    EXPECT_EQ(members(staff->groupMembers), (std::vector<Account*>{groups["crew"].get()}));
}

TEST_F(GroupMembers, MembersAreResolvedWhenTheLookupRunsNotWhenLoadIsCalled) {
    auto& staff = groups["staff"];
    staff->loadMembers();
    // The users map still holds the old ben, so the two models have different addresses and the
    // comparison can tell them apart.
    auto newer = makeUser("ben");
    cache.add(newer); // a rebuild replaced ben's model meanwhile
    scheduler.runUntilIdle();
    EXPECT_EQ(members(staff->userMembers), (std::vector<Account*>{users["ana"].get(), newer.get()}));
}

} // namespace
