// Logged-in marks from the window server's session list.

#include <fmt/format.h>

#include "accounts/AccountsController.h"
#include "core/AccountsCache.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/WindowServer.h"

namespace pane {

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
        if (!entry->is_number()) {
            logError(fmt::format("Could not parse session ID at index {}.", i));
            continue;
        }
        const auto uid = entry->is_number_float() ? static_cast<std::int64_t>(entry->get<double>())
                                                  : entry->get<std::int64_t>();
        Task::onMain([uid] {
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
