#pragma once
// The names under which the platform announces changes of local accounts and of
// the directory's search policy.

#include <array>
#include <string_view>

namespace pane {

// Distributed notifications; the user ones carry "uid", the group ones "gid".
inline constexpr std::array<std::string_view, 16> accountChangeNotifications{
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

// A local notification the accounts controller listens to; nothing posts it.
inline constexpr std::string_view newAdminUserFakeNotification = "newAdminUserFakeNotification";

// The dynamic-store key of the directory service's search-policy changes.
inline constexpr std::string_view searchPolicyChangedNotification =
    "com.velmora.Quorrel.NotifyTypeStandard:SearchPolicyChanged";

} // namespace pane
