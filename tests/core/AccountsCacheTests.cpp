/*
 * Exercises the shared tables that lead from names, numeric IDs and GUIDs to account models.
 * Adding and removing take their keys from the account's record as it reads at that moment, so a
 * record changed in between can leave an old entry behind. The move and set calls change single
 * entries and take their keys from the caller. Because there is one instance for the whole
 * process, the tests depend on the fixture's reset to start with empty tables.
 */
#include <gtest/gtest.h>

#include "core/AccountFixture.h"
#include "foundation/Log.h"

using namespace pane;
using pane::testing::AccountFixture;

namespace {

class Cache : public AccountFixture {
protected:
    AccountsCache& cache = AccountsCache::shared();
};

TEST_F(Cache, IsOneInstance) {
    EXPECT_EQ(&AccountsCache::shared(), &cache);
}

TEST_F(Cache, LookupsOfAbsentKeysGiveNone) {
    EXPECT_FALSE(cache.user("ana"));
    // The explicit type selects the lookup by numeric ID instead of the one by name.
    EXPECT_FALSE(cache.user(std::int64_t{501}));
    EXPECT_FALSE(cache.group("staff"));
    EXPECT_FALSE(cache.group(std::int64_t{20}));
    EXPECT_FALSE(cache.groupID("ana"));
    cache.add(makeUser("ana"));
    EXPECT_FALSE(cache.user("ben"));
    EXPECT_FALSE(cache.user(std::int64_t{502}));
}

TEST_F(Cache, AddEntersUsersAndGroupsUnderNameIDAndGUID) {
    auto ana = makeUser("ana");
    auto ben = makeUser("ben");
    auto staff = makeGroup("staff");
    cache.add(ana);
    cache.add(ben);
    cache.add(staff);
    EXPECT_EQ(cache.user("ana"), ana);
    EXPECT_EQ(cache.user(std::int64_t{501}), ana);
    EXPECT_EQ(cache.user("ben"), ben);
    EXPECT_EQ(cache.group("staff"), staff);
    EXPECT_EQ(cache.group(std::int64_t{20}), staff);
    EXPECT_EQ(cache.guidToAccount.at(*ana->id.peek()), ana);
    EXPECT_EQ(cache.guidToAccount.at(*staff->id.peek()), staff);
    EXPECT_FALSE(cache.group("ana"));

    cache.userNameToGroupID["ana"] = 20;
    EXPECT_EQ(cache.groupID("ana"), 20);
}

TEST_F(Cache, AddingTheSameKeysAgainReplacesTheModel) {
    auto older = makeUser("ana");
    auto newer = makeUser("ana");
    cache.add(older);
    cache.add(newer);
    EXPECT_EQ(cache.user("ana"), newer);
    EXPECT_EQ(cache.user(std::int64_t{501}), newer);
    // Both models share one GUID, so the second takes the first one's place instead of adding an
    // entry.
    EXPECT_EQ(cache.guidToAccount.size(), 1u);
}

TEST_F(Cache, KeysAreWhatTheRecordSaysNotTheShortNameField) {
    auto ana = makeUser("ana");
    // Changes only the model's own field. The record still says ana, and that is the key used.
    ana->setUnixName("stale");
    cache.add(ana);
    EXPECT_EQ(cache.user("ana"), ana);
    EXPECT_FALSE(cache.user("stale"));
}

TEST_F(Cache, GuestIsOnlyUnderItsGUID) {
    auto guest = makeUser("Guest");
    ASSERT_EQ(guest->kind(), Account::Kind::guest);
    cache.add(guest);
    // A guest is not of a user kind, so the tables for names and IDs are passed over although the
    // record has a name.
    EXPECT_FALSE(cache.user("Guest"));
    EXPECT_FALSE(cache.user(std::int64_t{201}));
    EXPECT_EQ(cache.guidToAccount.at(*guest->id.peek()), guest);

    // Without a record there is no id either, so this guest has no key at all and the table keeps
    // its single entry.
    auto recordless = std::make_shared<User>();
    cache.add(recordless);
    EXPECT_EQ(cache.guidToAccount.size(), 1u);
}

TEST_F(Cache, RemoveUsesTheRecordsCurrentKeys) {
    auto ben = makeUser("ben");
    cache.add(ben);
    // The record now says benjamin, and the next line enters the model under that name too.
    // Removal then takes benjamin, 502 and the GUID; ben is no longer a key of the record, so that
    // entry is left.
    changeUser("ben", [](UserData& u) { u.name = "benjamin"; });
    cache.setUser(cache.user("ben"), "benjamin");
    cache.remove(ben);
    EXPECT_FALSE(cache.user("benjamin"));
    EXPECT_EQ(cache.user("ben"), ben); // the old name stays until the next rebuild
    EXPECT_FALSE(cache.user(std::int64_t{502}));
    EXPECT_TRUE(cache.guidToAccount.empty());
}

TEST_F(Cache, RemoveTakesTheKeysWhateverModelTheyHold) {
    auto first = makeUser("ana");
    auto second = makeUser("ana");
    cache.add(first);
    // Removal goes by key and does not compare objects, so a second model of the same record
    // clears what the first one entered.
    cache.remove(second);
    EXPECT_FALSE(cache.user("ana"));
    EXPECT_FALSE(cache.user(std::int64_t{501}));
    cache.remove(second); // absent keys: nothing changes
    EXPECT_TRUE(cache.guidToAccount.empty());
}

TEST_F(Cache, RemovalAfterTheRecordIsGoneStillFindsItsKeys) {
    auto cleo = makeUser("cleo");
    cache.add(cleo);
    // The model's record must still give its name and ID after the machine has dropped the user,
    // or the cached entries could no longer be found.
    ASSERT_TRUE(machine->removeUser(*cleo->id.peek()));
    cache.remove(cleo);
    EXPECT_FALSE(cache.user("cleo"));
    EXPECT_FALSE(cache.user(std::int64_t{503}));
}

TEST_F(Cache, RemovesGroupsByTheirRecordsCurrentKeys) {
    auto staff = makeGroup("staff");
    cache.add(staff);
    // The group's ID goes from 20 to 21, and the move below enters it under 21 without clearing
    // 20. Removal sees only 21 in the record, so the entry under 20 remains.
    changeGroup("staff", [](GroupData& g) { g.gid = 21; });
    cache.moveGroup(20, 21);
    cache.remove(staff);
    EXPECT_FALSE(cache.group(std::int64_t{21}));
    EXPECT_EQ(cache.group(std::int64_t{20}), staff);
    EXPECT_FALSE(cache.group("staff"));
}

TEST_F(Cache, MovesKeepTheOldKey) {
    auto ana = makeUser("ana");
    cache.add(ana);
    // The model is entered under 510 as well; 501 goes on leading to it.
    cache.moveUser(501, 510);
    EXPECT_EQ(cache.user(std::int64_t{501}), ana);
    EXPECT_EQ(cache.user(std::int64_t{510}), ana);

    cache.uidToUser[520] = makeUser("ben");
    cache.moveUser(777, 520); // nothing under the old ID: the new ID's entry goes
    EXPECT_FALSE(cache.user(std::int64_t{520}));

    auto staff = makeGroup("staff");
    cache.add(staff);
    cache.moveGroup(20, 30);
    EXPECT_EQ(cache.group(std::int64_t{20}), staff);
    EXPECT_EQ(cache.group(std::int64_t{30}), staff);
    // Groups follow the same rule: nothing is held under 99, so the entry made under 30 just above
    // is cleared.
    cache.moveGroup(99, 30);
    EXPECT_FALSE(cache.group(std::int64_t{30}));
}

TEST_F(Cache, SetByNameEntersOrRemoves) {
    auto ana = makeUser("ana");
    // The name comes from the caller and need not match the record, which still says ana. Passing
    // null instead of a model removes the entry.
    cache.setUser(ana, "annie");
    EXPECT_EQ(cache.user("annie"), ana);
    cache.setUser(nullptr, "annie");
    EXPECT_FALSE(cache.user("annie"));

    auto staff = makeGroup("staff");
    cache.setGroup(staff, "crew");
    EXPECT_EQ(cache.group("crew"), staff);
    cache.setGroup(nullptr, "crew");
    EXPECT_FALSE(cache.group("crew"));
}

TEST_F(Cache, AccountsWithoutRecordOrNameAreIgnoredWithADebugLog) {
    CapturingLogSink log;

    // A user kind without a user record.
    auto recordless = std::make_shared<User>();
    recordless->setKind(Account::Kind::standard);
    // With an id present, an empty GUID table shows that the account was refused as a whole and
    // not merely skipped for want of a key.
    recordless->id = "not-entered";
    cache.add(recordless);
    cache.remove(recordless);

    // A user record without a short name.
    changeUser("cleo", [](UserData& u) { u.name.reset(); });
    auto nameless = makeUser("Guest"); // any user model; backed by cleo's record below
    // Looked up by ID because the name has just been cleared. The kind is then set to standard, so
    // that the missing name is what gets the account refused.
    nameless->setBacking(UserRecord::make(machine, *machine->userByID(503)));
    nameless->setKind(Account::Kind::standard);
    cache.add(nameless);

    // A group without its group record.
    auto staff = makeGroup("staff");
    // The model keeps its group kind but loses the source of its name and ID keys.
    staff->setBacking(nullptr);
    cache.add(staff);

    EXPECT_TRUE(cache.nameToUser.empty());
    EXPECT_TRUE(cache.uidToUser.empty());
    EXPECT_TRUE(cache.gidToGroup.empty());
    EXPECT_TRUE(cache.guidToAccount.empty());
    int debugLines = 0;
    for (const auto& record : log.records())
        debugLines += record.level == LogLevel::debug;
    // One line for each ignored call: adding and removing the recordless user, adding the nameless
    // one and adding the group.
    EXPECT_EQ(debugLines, 4);
}

TEST_F(Cache, ResetEmptiesEveryTable) {
    cache.add(makeUser("ana"));
    cache.add(makeGroup("staff"));
    // Entered by hand, so that reset is seen to clear this table along with those filled by add.
    cache.userNameToGroupID["ana"] = 20;
    cache.reset();
    EXPECT_TRUE(cache.nameToUser.empty() && cache.uidToUser.empty() && cache.nameToGroup.empty() &&
                cache.gidToGroup.empty() && cache.userNameToGroupID.empty() && cache.guidToAccount.empty());
}

} // namespace
