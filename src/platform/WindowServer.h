#pragma once
// The window server as far as login sessions go: the properties of every login
// session (kept in the machine's "sessions" section) and the console-session
// notifications, which reach the procedures registered for their type.

#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace pane::window_server {

// The key of a session's user ID in its properties.
inline constexpr const char* sessionUserIDKey = "sessionUserID";
// Console-session notification types: the console session went to another user,
// and came back.
inline constexpr std::uint32_t sessionConsoleDisconnected = 1500;
inline constexpr std::uint32_t sessionConsoleConnected = 1501;

using NotifyProc = void (*)(std::uint32_t type, void* data, std::uint32_t dataLength, void* userData);

// A copy of the properties of all login sessions, a list of dictionaries; none
// when the window server has no list.
std::optional<nlohmann::json> copySessionList();
// Replaces the list (the simulated logins and log-outs); anything but a list
// leaves an empty one.
void setSessionList(const nlohmann::json& sessions);

// Registers `proc` with `userData` for one notification type; false when that
// registration exists already.
bool registerNotifyProc(NotifyProc proc, std::uint32_t type, void* userData);
bool removeNotifyProc(NotifyProc proc, std::uint32_t type, void* userData);

// Calls every procedure registered for the type, on the calling thread, with no data.
void postNotification(std::uint32_t type);

} // namespace pane::window_server
