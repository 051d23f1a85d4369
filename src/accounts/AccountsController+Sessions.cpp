// Logged-in marks from the window server's session list.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/WindowServer.h"

namespace pane {

namespace {
// A session's user ID as a signed integer; none for a fraction or a number
// outside the integer's range, which no user ID can be.
std::optional<std::int64_t> sessionUserID(const nlohmann::json& number) {
    if (number.is_number_unsigned()) {
        const auto value = number.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (number.is_number_integer())
        return number.get<std::int64_t>();
    const auto value = number.get<double>();
    // 2^63 is exact as a double; every double below it and at or above -2^63 fits.
    constexpr double limit = 9223372036854775808.0;
    if (!std::isfinite(value) || value != std::trunc(value) || value < -limit || value >= limit)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}
} // namespace

void AccountsController::sessionConsoleDidChangeCallback(std::uint32_t, void*, std::uint32_t,
                                                         void* userData) {
    if (!userData)
        return;
    // May be called on any thread: it only starts a main-queue task.
    auto self = static_cast<AccountsController*>(userData)->weak_from_this().lock();
    if (!self)
        return;
    Task::onMain([self] {
        for (const auto& user : self->users.peek())
            user->loggedIn = false;
        self->updateSwitchedUsersList();
    });
}

void AccountsController::updateSwitchedUsersList() {
    const auto sessions = window_server::copySessionList();
    if (!sessions)
        return;
    for (std::size_t i = 0; i < sessions->size(); ++i) {
        const auto& session = (*sessions)[i];
        if (!session.is_object()) {
            logError(fmt::format("Could not parse session at index {}.", i));
            continue;
        }
        const auto entry = session.find(window_server::sessionUserIDKey);
        if (entry == session.end()) {
            logError(fmt::format("Could not parse session info at index {}.", i));
            continue;
        }
        const auto uid = entry->is_number() ? sessionUserID(*entry) : std::nullopt;
        if (!uid) {
            logError(fmt::format("Could not parse session ID at index {}.", i));
            continue;
        }
        Task::onMain([uid = *uid] {
            auto user = AccountsCache::shared().user(uid);
            if (!user) {
                logError(fmt::format("Could not find user with uid {}.", uid));
                return;
            }
            user->loggedIn = true;
        });
    }
}

} // namespace pane
