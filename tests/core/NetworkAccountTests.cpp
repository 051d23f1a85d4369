/*
 * Pins down equality and hashing of NetworkAccount, and the text and order of the account
 * notification names.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/AccountNotifications.h"
#include "core/NetworkAccount.h"

using namespace pane;

namespace {

// Each variant differs from base in one field, so a field left out of the comparison or the hash
// shows up by itself.
TEST(NetworkAccount, EqualOverAllFieldsWithAbsentPosixNameDistinct) {
    const NetworkAccount base{"AB-1", "Dana Net", std::nullopt, NetworkAccountType::user};
    auto withPosix = base;
    withPosix.posixName = "dana";
    auto renamed = base;
    renamed.name = "Dana N.";
    auto asGroup = base;
    asGroup.type = NetworkAccountType::group;

    EXPECT_EQ(base, (NetworkAccount{"AB-1", "Dana Net", std::nullopt, NetworkAccountType::user}));
    EXPECT_EQ(std::hash<NetworkAccount>{}(base), std::hash<NetworkAccount>{}(NetworkAccount(base)));
    for (const auto* other : {&withPosix, &renamed, &asGroup}) {
        EXPECT_NE(base, *other);
        // Stricter than std::hash requires, as unequal values may collide; it holds for these
        // values and shows that the field is mixed in.
        EXPECT_NE(std::hash<NetworkAccount>{}(base), std::hash<NetworkAccount>{}(*other));
    }
    auto emptyPosix = base;
    // An empty name is still a name: nullopt and "" must differ in both equality and hash.
    emptyPosix.posixName = "";
    EXPECT_NE(base, emptyPosix);
    EXPECT_NE(std::hash<NetworkAccount>{}(base), std::hash<NetworkAccount>{}(emptyPosix));
    // The numbers are fixed, so reordering the enumerators fails here.
    EXPECT_EQ(static_cast<int>(NetworkAccountType::user), 0);
    EXPECT_EQ(static_cast<int>(NetworkAccountType::group), 1);
}

TEST(AccountNotifications, SixteenNamesInOrder) {
    // Stops the test on a wrong size, since the indexes below rely on it.
    ASSERT_EQ(accountChangeNotifications.size(), 16u);
    EXPECT_EQ(accountChangeNotifications.front(),
              "com.velmora.UserAuthenticationAuthorityDidChangeNotification");
    EXPECT_EQ(accountChangeNotifications[2], "com.velmora.UserWasAddedNotification");
    EXPECT_EQ(accountChangeNotifications[7], "com.velmora.UserParentalControlsDidChange");
    EXPECT_EQ(accountChangeNotifications[10], "com.velmora.kGuestUserStatusDidChangeNotification");
    EXPECT_EQ(accountChangeNotifications[11], "com.velmora.GroupWasAddedNotification");
    EXPECT_EQ(accountChangeNotifications.back(), "com.velmora.GroupMembershipDidChangeNotification");
    // A set drops duplicates, so sixteen left means that all the names differ.
    EXPECT_EQ(std::set<std::string_view>(accountChangeNotifications.begin(), accountChangeNotifications.end())
                  .size(),
              16u);
    EXPECT_EQ(newAdminUserFakeNotification, "newAdminUserFakeNotification");
    EXPECT_EQ(searchPolicyChangedNotification, "com.velmora.Quorrel.NotifyTypeStandard:SearchPolicyChanged");
}

} // namespace
