/*
 * Answers questions about a user's stored home folder and carries out the side tasks of a
 * deletion. The home checks go through entry(), which reads the directory of the machine in use,
 * not changes still held by the record. endAllProcesses() needs an administrator and writes to the
 * machine's journal, while the web server and the cache are a flag and counters kept in atomics.
 */
#include "platform/AccountDeletion.h"

#include <atomic>
#include <filesystem>

#include "platform/AccountAdministration.h"
#include "platform/DirectoryAdministration.h"
#include "platform/HomeFolders.h"
#include "platform/Machine.h"
#include "platform/WindowServer.h"
#include "platform/sections/SessionsSection.h"

namespace pane::account_deletion {

namespace {
// Matches by GUID, so a renamed record is still found. No machine, no GUID and no stored user all
// give none, and isNew() reports each of them as new.
std::optional<UserData> entry(const UserRecord& record) {
    const auto machine = AccountAdministration::machine();
    const auto guid = record.generatedUID();
    if (!machine || !guid)
        return std::nullopt;
    return machine->userByGUID(*guid);
}

std::atomic<bool> webServerRunning{false};
std::atomic<int> webServerRestarts{0};
std::atomic<int> cacheRefreshes{0};
} // namespace

bool isNew(const UserRecord& record) {
    return !entry(record).has_value();
}

std::string homeDirectory(const UserRecord& record) {
    const auto user = entry(record);
    return user ? user->home : std::string();
}

bool hasStandardHomeLocation(const UserRecord& record) {
    const auto home = homeDirectory(record);
    if (home.empty())
        return false;
    const std::filesystem::path path(home);
    // "/Users/anna" passes. "/Users/./anna" differs from its normal form, "/Users/x/anna" has
    // another parent, and "/Users/" has the right parent but no file name.
    return path.lexically_normal() == path && path.parent_path() == "/Users" && path.has_filename() &&
           path.filename() != "Deleted Users";
}

bool hasValidHome(const UserRecord& record) {
    const auto home = homeDirectory(record);
    return !home.empty() && home_folders::isFolder(home);
}

std::optional<std::string> proxyFilePath(const UserRecord&) {
    return std::nullopt;
}

std::optional<PlatformError> endAllProcesses(const Authorization& authorization, std::int64_t uid) {
    const auto machine = AccountAdministration::machine();
    if (!machine)
        return PlatformError{directory_status::refused, "No machine is in use."};
    const auto who = DirectoryAdministration(machine).administrator(authorization);
    const std::string target = "uid " + std::to_string(uid);
    if (!who) {
        // A refused attempt is journalled too, with an empty actor because no administrator was
        // established.
        machine->journal().append({"", "endAllProcesses", target, who.error()});
        return who.error();
    }
    machine->updateSection<SessionsSection>([uid](SessionsSection& section) {
        std::erase_if(section.sessions, [uid](const nlohmann::json& session) {
            const auto found = session.find(window_server::sessionUserIDKey);
            // The type is tested before get(), so a session without the key, or with a value that
            // is no integer, is kept instead of raising an error.
            return found != session.end() && found->is_number_integer() && found->get<std::int64_t>() == uid;
        });
    });
    // Journalled as done even when no session matched the uid.
    machine->journal().append({*who, "endAllProcesses", target, std::nullopt});
    return std::nullopt;
}

bool isWebServerRunning() {
    return webServerRunning.load();
}

void setWebServerRunningForTesting(bool running) {
    webServerRunning = running;
}

void restartWebServer() {
    ++webServerRestarts;
}

int webServerRestartCount() {
    return webServerRestarts.load();
}

void refreshManagedClientCache() {
    ++cacheRefreshes;
}

int managedClientCacheRefreshCount() {
    return cacheRefreshes.load();
}

} // namespace pane::account_deletion
