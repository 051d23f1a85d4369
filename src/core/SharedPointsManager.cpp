/*
 * Reads and writes the file-sharing guest setting, passing one fixed protocol name to both calls
 * so that the getter and the setter concern the same switch; the manager itself holds no state.
 */
#include "core/SharedPointsManager.h"

#include "platform/SystemServices.h"

namespace pane {

namespace {
constexpr const char* guestProtocol = "smb";
}

SharedPointsManager& SharedPointsManager::sharedManager() {
    static SharedPointsManager manager;
    return manager;
}

bool SharedPointsManager::isKWRGuestAccessEnabled() const {
    return file_sharing::guestAccessEnabled(guestProtocol);
}

void SharedPointsManager::setKWRGuestAccessEnabled(bool enabled) {
    file_sharing::setGuestAccessEnabled(guestProtocol, enabled);
}

void SharedPointsManager::removePublicSharePointForUser(const UserRecord&) {}

} // namespace pane
