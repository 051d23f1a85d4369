/*
 * Ends a user's login by rebuilding the window server's session list without the entries that
 * carry the user's uid. An attempt is journalled once both the user and a session list are found,
 * whether or not a session ended.
 */
#include "platform/LogOutRequest.h"

#include <nlohmann/json.hpp>

#include "platform/AccountAdministration.h"
#include "platform/Machine.h"
#include "platform/WindowServer.h"

namespace pane::log_out_request {

std::optional<PlatformError> send(const std::string& userName) {
    const auto machine = AccountAdministration::machine();
    const auto user = machine ? machine->userByName(userName) : std::nullopt;
    const auto sessions = window_server::copySessionList();
    PlatformError noSession{noSessionCode, "The user has no login session."};
    if (!user || !sessions)
        return noSession;
    auto remaining = nlohmann::json::array();
    for (const auto& session : *sessions) {
        const auto uid = session.find(window_server::sessionUserIDKey);
        if (!(session.is_object() && uid != session.end() && *uid == user->uid))
            remaining.push_back(session);
    }
    // Three sessions with one match leave two, so a session ended; equal sizes mean nobody was
    // logged out, and the list is not written back.
    const bool ended = remaining.size() != sessions->size();
    machine->journal().append(
        {userName, "requestLogOut", userName, ended ? std::nullopt : std::optional(noSession)});
    if (!ended)
        return noSession;
    window_server::setSessionList(remaining);
    return std::nullopt;
}

} // namespace pane::log_out_request
