/*
 * Checks how account models get their kind, identity, order, description and picture, and when
 * they notify observers. Most tests build models over records of the fixture's machine, changing
 * the machine first where the record has to differ. Equality and hashing follow the record, while
 * ordering looks only at the names held in the model. Kinds and ordering are each covered by a
 * table of cases run through one test body.
 */
#include <gtest/gtest.h>

#include <regex>
#include <unordered_set>

#include "core/AccountFixture.h"

using namespace pane;
using pane::testing::AccountFixture;

namespace {

using Kind = Account::Kind;

TEST(AccountKind, IsOneByteInTheGivenOrderAndPrintsItsCaseName) {
    // Checked while compiling, so a wider enum stops the build. The numbers below pin the order,
    // and a case inserted in the middle would shift them.
    static_assert(sizeof(Kind) == 1);
    EXPECT_EQ(static_cast<int>(Kind::invalid), 0);
    EXPECT_EQ(static_cast<int>(Kind::standard), 1);
    EXPECT_EQ(static_cast<int>(Kind::admin), 2);
    EXPECT_EQ(static_cast<int>(Kind::guest), 3);
    EXPECT_EQ(static_cast<int>(Kind::group), 4);
    EXPECT_EQ(toString(Kind::admin), "admin");
    EXPECT_EQ(toString(Kind::invalid), "invalid");
    EXPECT_EQ(::testing::PrintToString(Kind::group), "group");
}

TEST(AccountKind, OnlyStandardAndAdministratorAreUserKinds) {
    // The guest is a user record too, but the user-only paths (the cache's user
    // keys, the delete button, the advanced options) must pass it by.
    const struct {
        Kind kind;
        bool user;
    } cases[] = {{Kind::invalid, false},
                 {Kind::standard, true},
                 {Kind::admin, true},
                 {Kind::guest, false},
                 {Kind::group, false}};
    for (const auto& c : cases)
        EXPECT_EQ(Account::isUserKind(c.kind), c.user) << c.kind;
}

class AccountModel : public AccountFixture {};

// One row of the kind table: what is done to ben's stored data before his model is built, and the
// kind that must result.
struct KindCase {
    const char* label;
    bool guest;
    bool admin;
    Kind kind;
};

class KindFromRecord : public AccountModel, public ::testing::WithParamInterface<KindCase> {};

TEST_P(KindFromRecord, GuestTestComesBeforeAdministratorTest) {
    const auto& c = GetParam();
    // Both changes must reach the machine before the model is built below. When both apply the
    // guest flag wins; testing for administrators first would turn guest_and_admin into admin.
    changeUser("ben", [&](UserData& u) { u.guest = c.guest; });
    if (c.admin)
        changeGroup(Machine::adminGroupName, [](GroupData& g) { g.members.push_back("ben"); });
    User user(userRecord("ben"));
    EXPECT_EQ(user.kind(), c.kind) << c.label;
    EXPECT_FALSE(user.enabled.peek());
    EXPECT_FALSE(user.ssoEnabled.peek());
}

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KindFromRecord,
                         ::testing::Values(KindCase{"standard", false, false, Kind::standard},
                                           KindCase{"admin", false, true, Kind::admin},
                                           KindCase{"guest", true, false, Kind::guest},
                                           KindCase{"guest_and_admin", true, true, Kind::guest}),
                         [](const auto& test) { return std::string(test.param.label); });

TEST_F(AccountModel, UserWithoutRecordIsARecordlessGuest) {
    User user;
    EXPECT_EQ(user.kind(), Kind::guest);
    EXPECT_FALSE(user.id.peek());
    EXPECT_EQ(user.unixName(), "");
    EXPECT_FALSE(user.record());
    EXPECT_FALSE(user.enabled.peek());
}

TEST_F(AccountModel, InitialValuesComeFromTheRecordWithoutNotifying) {
    auto user = makeUser("ana");
    EXPECT_EQ(user->id.peek(), machine->userByName("ana")->guid);
    EXPECT_EQ(user->unixName(), "ana");
    // The display name stays empty although the machine was built with "Ana Admin": of the texts
    // checked here, only the short name is taken from the record.
    EXPECT_EQ(user->displayName.peek(), "");
    EXPECT_EQ(user->details.peek(), "");
    EXPECT_FALSE(user->picture.peek());
    EXPECT_FALSE(user->platformImage());
    EXPECT_FALSE(user->loggedIn.peek() || user->pendingDeletion.peek() || user->hasVelmoraID.peek() ||
                 user->allowPasswordResetByVelmoraID.peek());

    changeUser("cleo", [](UserData& u) { u.name.reset(); });
    // Found by ID, because the change above left this user without a name to look up.
    User nameless(UserRecord::make(machine, *machine->userByID(503)));
    EXPECT_EQ(nameless.unixName(), "");
    EXPECT_TRUE(nameless.id.peek());
}

TEST_F(AccountModel, GroupIsEnabledAndNeedsItsRecord) {
    auto group = makeGroup("staff");
    EXPECT_EQ(group->kind(), Kind::group);
    EXPECT_TRUE(group->enabled.peek());
    EXPECT_EQ(group->unixName(), "staff");
    EXPECT_TRUE(group->userMembers.peek().empty());
    EXPECT_TRUE(group->groupRecord()->isEqual(*groupRecord("staff")));
    // A group cannot exist without its record, whereas a user without one is accepted as a guest.
    EXPECT_THROW(Group(nullptr), std::invalid_argument);
}

TEST_F(AccountModel, EqualityAndHashFollowTheRecord) {
    auto first = makeUser("ana");
    auto second = makeUser("ana");
    // A differing display name must affect neither equality nor the hash, or models of one record
    // would be told apart by their loaded details.
    second->displayName = "Something else";
    EXPECT_TRUE(*first == *second);
    EXPECT_EQ(std::hash<Account>{}(*first), std::hash<Account>{}(*second));
    EXPECT_FALSE(*first == *makeUser("ben"));

    User guestA, guestB;
    EXPECT_TRUE(guestA == guestB);
    EXPECT_EQ(std::hash<Account>{}(guestA), std::hash<Account>{}(guestB));
    EXPECT_FALSE(guestA == *first);

    // A user backed by something other than a user record has no record.
    User misbacked;
    // The group record is not accepted as a user record, so this user counts as recordless: it
    // equals an empty guest, and differs from the group that has the same record behind it.
    misbacked.setBacking(groupRecord("staff"));
    EXPECT_FALSE(misbacked.record());
    EXPECT_TRUE(misbacked == guestA);
    EXPECT_FALSE(misbacked == *makeGroup("staff"));

    EXPECT_TRUE(*makeGroup("staff") == *makeGroup("staff"));
    EXPECT_FALSE(*makeGroup("staff") == *makeGroup("team"));
}

TEST_F(AccountModel, ReferencesAndListsCompareByAccount) {
    std::shared_ptr<User> none;
    // Two empty references count as the same account; one empty reference never matches a real
    // one.
    EXPECT_TRUE(sameAccount(none, nullptr));
    EXPECT_FALSE(sameAccount(makeUser("ana"), none));
    EXPECT_TRUE(sameAccount(makeUser("ana"), makeUser("ana")));

    auto group = makeGroup("staff");
    group->userMembers = {makeUser("ana"), makeUser("ben")};
    NotificationCounter counter(group->userMembers);
    // These are new objects, but they stand for the same accounts in the same order, so the write
    // is dropped. Swapping the two makes the lists differ and notifies once.
    group->userMembers = {makeUser("ana"), makeUser("ben")};
    EXPECT_EQ(counter.count(), 0);
    group->userMembers = {makeUser("ben"), makeUser("ana")};
    EXPECT_EQ(counter.count(), 1);
}

// Names for two users, and how the first must compare with the second.
struct OrderCase {
    const char* aDisplay;
    const char* aShort;
    const char* bDisplay;
    const char* bShort;
    ComparisonResult expected;
};

class Ordering : public AccountModel, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(Ordering, ByDisplayNameThenShortName) {
    const auto& c = GetParam();
    // Neither user has a record, so the two are equal as accounts in every case. Ordering answers
    // a different question and may still put one before the other.
    User a, b;
    a.displayName = c.aDisplay;
    a.setUnixName(c.aShort);
    b.displayName = c.bDisplay;
    b.setUnixName(c.bShort);
    EXPECT_EQ(a.compare(b), c.expected);
    // The operators must agree with compare: <= and >= both hold when the result is orderedSame.
    EXPECT_EQ(a < b, c.expected == ComparisonResult::orderedAscending);
    EXPECT_EQ(a > b, c.expected == ComparisonResult::orderedDescending);
    EXPECT_EQ(a <= b, c.expected != ComparisonResult::orderedDescending);
    EXPECT_EQ(a >= b, c.expected != ComparisonResult::orderedAscending);
}

// Digits compare as numbers, so user2 comes before user10. Case is ignored: "Same" and "same" tie,
// which leaves bob against Abe and gives descending. With abe against ABE the short names tie too,
// and the result is orderedSame.
INSTANTIATE_TEST_SUITE_P(
    Cases, Ordering,
    ::testing::Values(OrderCase{"Ana", "zed", "Ben", "abe", ComparisonResult::orderedAscending},
                      OrderCase{"ben", "a", "Ana", "b", ComparisonResult::orderedDescending},
                      OrderCase{"user2", "", "user10", "", ComparisonResult::orderedAscending},
                      OrderCase{"Same", "user2", "Same", "user10", ComparisonResult::orderedAscending},
                      OrderCase{"Same", "bob", "same", "Abe", ComparisonResult::orderedDescending},
                      OrderCase{"Same", "abe", "Same", "ABE", ComparisonResult::orderedSame}));

TEST_F(AccountModel, DescriptionNamesClassAddressDisplayNameAndKind) {
    auto ana = makeUser("ana");
    ana->displayName = "Ana Admin";
    const std::regex userForm(R"(<User\(0x[0-9a-f]+\):Ana Admin\(admin\)>)");
    EXPECT_TRUE(std::regex_match(ana->description(), userForm)) << ana->description();
    // Formats the pointer in the same way as the description, to show that the address is that of
    // this very object and not just some hexadecimal number.
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(ana.get()));
    EXPECT_NE(ana->description().find(address), std::string::npos);

    auto staff = makeGroup("staff");
    // No display name was set, so nothing stands between the colon and the kind.
    EXPECT_TRUE(std::regex_match(staff->description(), std::regex(R"(<Group\(0x[0-9a-f]+\):\(group\)>)")))
        << staff->description();
}

TEST_F(AccountModel, EqualWritesTellNobody) {
    auto ana = makeUser("ana");
    ana->displayName = "Ana";
    NotificationCounter name(ana->displayName);
    int anything = 0;
    // This point hears changes to the model's different fields, while the counter above hears only
    // the display name. After the two real changes at the end it has therefore counted 2 and the
    // other 1.
    auto& point = ana->registrar().point();
    ObservationSubscription subscription(&point, point.subscribe([&] { ++anything; }));
    ana->displayName = "Ana";
    // A user starts out disabled, so this writes the value already held.
    ana->enabled = false;
    ana->id = ana->id.peek();
    EXPECT_EQ(name.count(), 0);
    EXPECT_EQ(anything, 0);
    ana->displayName = "Ana A.";
    ana->ssoEnabled = true;
    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(anything, 2);
}

TEST_F(AccountModel, PlatformImageRenewsTheResizablePicture) {
    User user;
    NotificationCounter picture(user.picture);
    // There was no image before either, so clearing it changes nothing and must stay silent.
    user.setPlatformImage(nullptr);
    EXPECT_EQ(picture.count(), 0);

    auto first = PlatformImage::fromData({1, 2, 3}, "first");
    user.setPlatformImage(first);
    EXPECT_EQ(picture.count(), 1);
    EXPECT_EQ(user.platformImage(), first);
    ASSERT_TRUE(user.picture.peek());
    EXPECT_EQ(user.picture.peek()->source(), first);
    EXPECT_TRUE(user.picture.peek()->isResizable());
    EXPECT_EQ(user.picture.peek()->capInsets(), EdgeInsets{});
    EXPECT_EQ(user.picture.peek()->resizingMode(), ViewImage::ResizingMode::stretch);

    // The bytes and the label are the same but the object is new. The picture must be renewed all
    // the same, so that its source is the image set last.
    auto second = PlatformImage::fromData({1, 2, 3}, "first");
    user.setPlatformImage(second);
    EXPECT_EQ(picture.count(), 2);
    EXPECT_EQ(user.picture.peek()->source(), second);

    user.setPlatformImage(nullptr);
    EXPECT_EQ(picture.count(), 3);
    EXPECT_FALSE(user.picture.peek());
    EXPECT_FALSE(user.platformImage());
}

TEST_F(AccountModel, CastsCheckKindAndType) {
    AccountRef ana = makeUser("ana");
    AccountRef staff = makeGroup("staff");
    AccountRef guest = std::make_shared<User>();
    EXPECT_EQ(asUser(ana).get(), ana.get());
    // The cast lets a guest through although isUserKind says no for that kind.
    EXPECT_EQ(asUser(guest).get(), guest.get());
    EXPECT_FALSE(asGroup(ana));
    EXPECT_EQ(asGroup(staff).get(), staff.get());
    EXPECT_FALSE(asUser(staff));
    EXPECT_FALSE(asUser(nullptr));

    // The object is still a User, but the cast also looks at the kind and refuses an invalid one.
    // The group case below shows the reverse: a fitting kind does not help when the type is wrong.
    ana->setKind(Kind::invalid);
    EXPECT_FALSE(asUser(ana));
    ana->setKind(Kind::group); // a kind that disagrees with the type
    EXPECT_FALSE(asGroup(ana));
}

TEST_F(AccountModel, HashedSetsFindAFreshModelForTheSameRecord) {
    // One type serves as both hash and equality. The defaults for shared pointers go by address
    // and would find none of the fresh models below. Both operators dereference, so the set must
    // not hold null.
    struct ByAccount {
        std::size_t operator()(const AccountRef& a) const { return std::hash<Account>{}(*a); }
        bool operator()(const AccountRef& a, const AccountRef& b) const { return *a == *b; }
    };
    std::unordered_set<AccountRef, ByAccount, ByAccount> seen{makeUser("ana"), makeGroup("staff")};
    EXPECT_TRUE(seen.contains(makeUser("ana")));
    EXPECT_TRUE(seen.contains(makeGroup("staff")));
    EXPECT_FALSE(seen.contains(makeUser("ben")));
}

} // namespace
