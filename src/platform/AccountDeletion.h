#pragma once
// What deleting a user asks of the account-administration service besides the
// record and the home folder: the record's answers about its home, ending the
// user's processes, the web server and the managed-client cache.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/AccountRecords.h"
#include "platform/Authorization.h"
#include "platform/PlatformError.h"

namespace pane::account_deletion {

// The record is not stored in the directory (yet).
bool isNew(const UserRecord& record);
// The home-folder path; empty when the record names none.
std::string homeDirectory(const UserRecord& record);
// The home folder lies right in "/Users".
bool hasStandardHomeLocation(const UserRecord& record);
// A folder (not a link) is at the home-folder path.
bool hasValidHome(const UserRecord& record);
// The record's proxy file; the stand-in keeps none.
std::optional<std::string> proxyFilePath(const UserRecord& record);

// Ends the user's login sessions (the stand-in's processes). Journalled.
std::optional<PlatformError> endAllProcesses(const Authorization& authorization, std::int64_t uid);

// Web sharing: the server's running flag, and its restart.
bool isWebServerRunning();
void setWebServerRunningForTesting(bool running);
void restartWebServer();
int webServerRestartCount();

// The managed-client settings cache, refreshed after a mobile user goes.
void refreshManagedClientCache();
int managedClientCacheRefreshCount();

} // namespace pane::account_deletion
