#pragma once
// File sharing as the pane sees it: whether guests may connect to shared folders.

namespace pane {

class UserRecord;

class SharedPointsManager {
public:
    static SharedPointsManager& sharedManager();

    // The file-sharing guest setting of the "smb" protocol.
    bool isKWRGuestAccessEnabled() const;
    void setKWRGuestAccessEnabled(bool enabled);

    // A deleted user's public folder stops being shared. No share points yet: nothing to do.
    void removePublicSharePointForUser(const UserRecord& user);
};

} // namespace pane
