#pragma once
// The names under which the platform's directory announces changes of local
// accounts on the distributed center, and the dynamic-store key of its
// search-policy changes. The user ones carry "uid", the group ones "gid"; the
// guest status and family-settings ones carry nothing.

#include <array>
#include <string_view>

namespace pane::directory_notifications {

inline constexpr std::string_view userAuthenticationAuthorityDidChange =
    "com.velmora.UserAuthenticationAuthorityDidChangeNotification";
inline constexpr std::string_view userPictureDidChange = "com.velmora.UserPictureDidChangeNotification";
inline constexpr std::string_view userWasAdded = "com.velmora.UserWasAddedNotification";
inline constexpr std::string_view userWasRemoved = "com.velmora.UserWasRemovedNotification";
inline constexpr std::string_view userWasDisabled = "com.velmora.UserWasDisabledNotification";
inline constexpr std::string_view userWasEnabled = "com.velmora.UserWasEnabledNotification";
inline constexpr std::string_view fullUserNameDidChange = "com.velmora.FullUserNameDidChangeNotification";
inline constexpr std::string_view userParentalControlsDidChange = "com.velmora.UserParentalControlsDidChange";
inline constexpr std::string_view userNameDidChange = "com.velmora.UserNameDidChangeNotification";
inline constexpr std::string_view userAdminStatusDidChange =
    "com.velmora.UserAdminStatusDidChangeNotification";
inline constexpr std::string_view guestUserStatusDidChange =
    "com.velmora.kGuestUserStatusDidChangeNotification";
inline constexpr std::string_view groupWasAdded = "com.velmora.GroupWasAddedNotification";
inline constexpr std::string_view groupWasRemoved = "com.velmora.GroupWasRemovedNotification";
inline constexpr std::string_view groupNameDidChange = "com.velmora.GroupNameDidChangeNotification";
inline constexpr std::string_view groupRealNameDidChange = "com.velmora.GroupRealNameDidChangeNotification";
inline constexpr std::string_view groupMembershipDidChange =
    "com.velmora.GroupMembershipDidChangeNotification";

// Every name above, in this order (the order observers register in).
inline constexpr std::array<std::string_view, 16> all{
    userAuthenticationAuthorityDidChange,
    userPictureDidChange,
    userWasAdded,
    userWasRemoved,
    userWasDisabled,
    userWasEnabled,
    fullUserNameDidChange,
    userParentalControlsDidChange,
    userNameDidChange,
    userAdminStatusDidChange,
    guestUserStatusDidChange,
    groupWasAdded,
    groupWasRemoved,
    groupNameDidChange,
    groupRealNameDidChange,
    groupMembershipDidChange,
};

// The dynamic-store key of the directory service's search-policy changes.
inline constexpr std::string_view searchPolicyChanged =
    "com.velmora.Quorrel.NotifyTypeStandard:SearchPolicyChanged";

} // namespace pane::directory_notifications
