#pragma once
// File sharing as the pane sees it: each user's "Public" folder published as a
// share point of the platform's shared file list, found again by the user's
// GUID, and whether guests may connect to shared folders.

#include <memory>

#include "foundation/SharedInstance.h"
#include "platform/AccountRecords.h"
#include "platform/Authorization.h"
#include "platform/SharedFileList.h"

namespace pane {

class SharedPointsManager : public SharedInstance<SharedPointsManager> {
public:
    static constexpr const char* sharingUUIDProperty = "com.velmora.sharing.uuid";

    static SharedPointsManager& sharedManager() { return shared(); }
    ~SharedPointsManager();
    SharedPointsManager(const SharedPointsManager&) = delete;
    SharedPointsManager& operator=(const SharedPointsManager&) = delete;

    // Publishes the user's "Public" folder: a real folder inside the root,
    // never a link; anything else publishes nothing.
    void addPublicSharePointForUser(const UserRecord& user);
    // Removes, or renames after its full name, the first share point of the user.
    void removePublicSharePointForUser(const UserRecord& user);
    void updatePublicSharePointNameForUser(const UserRecord& user);

    // The file-sharing guest setting of the "smb" protocol.
    bool isKWRGuestAccessEnabled() const;
    void setKWRGuestAccessEnabled(bool enabled);

    void authorizeWith(std::shared_ptr<const Authorization> authorization);

    // The platform's share-point list; none when the platform made none.
    std::shared_ptr<SharedFileList> mSharePointsListRef;

private:
    friend SharedInstance<SharedPointsManager>;
    SharedPointsManager();
    std::optional<SharedFileList::Item> sharePointOf(const UserRecord& user) const;
};

} // namespace pane
