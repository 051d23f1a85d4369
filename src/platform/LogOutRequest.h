#pragma once
// The inter-application event that asks the login window to log a user out.
// The stand-in records the request in the machine's journal and ends the
// user's login sessions.

#include <optional>
#include <string>

#include "platform/PlatformError.h"

namespace pane::log_out_request {

inline constexpr int noSessionCode = -600;

// Fails when the user is unknown or has no login session.
std::optional<PlatformError> send(const std::string& userName);

} // namespace pane::log_out_request
