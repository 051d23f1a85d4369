#pragma once
// The names the pane listens to for changes of local accounts and of the
// directory's search policy: the platform's directory names, and one local name
// of the pane's own.

#include <array>
#include <string_view>

#include "platform/DirectoryNotifications.h"

namespace pane {

// Distributed notifications; the user ones carry "uid", the group ones "gid".
inline constexpr const std::array<std::string_view, 16>& accountChangeNotifications =
    directory_notifications::all;

// A local notification the accounts controller listens to; nothing posts it.
inline constexpr std::string_view newAdminUserFakeNotification = "newAdminUserFakeNotification";

// The dynamic-store key of the directory service's search-policy changes.
inline constexpr std::string_view searchPolicyChangedNotification =
    directory_notifications::searchPolicyChanged;

} // namespace pane
