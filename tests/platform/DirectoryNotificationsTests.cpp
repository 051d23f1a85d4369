/*
 * Pins the exact text and order of the directory notification names, so that renaming, reordering,
 * adding or dropping an entry in the shared list fails here.
 */
#include <gtest/gtest.h>

#include <string_view>

#include "platform/DirectoryNotifications.h"

using namespace pane;

namespace {

TEST(DirectoryNotifications, TheSixteenNamesInTheirOrder) {
    constexpr std::string_view expected[] = {
        "com.velmora.UserAuthenticationAuthorityDidChangeNotification",
        "com.velmora.UserPictureDidChangeNotification",
        "com.velmora.UserWasAddedNotification",
        "com.velmora.UserWasRemovedNotification",
        "com.velmora.UserWasDisabledNotification",
        "com.velmora.UserWasEnabledNotification",
        "com.velmora.FullUserNameDidChangeNotification",
        "com.velmora.UserParentalControlsDidChange",
        "com.velmora.UserNameDidChangeNotification",
        "com.velmora.UserAdminStatusDidChangeNotification",
        "com.velmora.kGuestUserStatusDidChangeNotification",
        "com.velmora.GroupWasAddedNotification",
        "com.velmora.GroupWasRemovedNotification",
        "com.velmora.GroupNameDidChangeNotification",
        "com.velmora.GroupRealNameDidChangeNotification",
        "com.velmora.GroupMembershipDidChangeNotification",
    };
    // Stops the test on a size mismatch, because the loop below indexes both lists up to the
    // expected length and would read past the end of a shorter one.
    ASSERT_EQ(directory_notifications::all.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i)
        EXPECT_EQ(directory_notifications::all[i], expected[i]) << "at " << i;
    // The search policy name is a constant checked apart from the list and has a different form,
    // with a colon before its last part.
    EXPECT_EQ(directory_notifications::searchPolicyChanged,
              "com.velmora.Quorrel.NotifyTypeStandard:SearchPolicyChanged");
}

} // namespace
