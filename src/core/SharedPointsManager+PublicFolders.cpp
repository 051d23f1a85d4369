// The public share points of users, least form: the calls are noted, and no
// share point list is kept yet.

#include "core/SharedPointsManager.h"
#include "foundation/Log.h"
#include "platform/AccountRecords.h"
#include "platform/RecordCalls.h"

namespace pane {

void SharedPointsManager::removePublicSharePointForUser(const UserRecord& record) {
    record_calls::note("removePublicSharePointForUser");
    logDebug("No public share point to remove for " + record.generatedUID().value_or("a user without GUID") +
             ".");
}

void SharedPointsManager::updatePublicSharePointNameForUser(const UserRecord& record) {
    record_calls::note("updatePublicSharePointNameForUser");
    logDebug("No public share point to rename for " + record.generatedUID().value_or("a user without GUID") +
             ".");
}

void SharedPointsManager::addPublicSharePointForUser(const UserRecord& record) {
    record_calls::note("addPublicSharePointForUser");
    logDebug("No public share point added for " + record.generatedUID().value_or("a user without GUID") +
             ".");
}

} // namespace pane
