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

    // A user's public folder as a share point, found by the record's GUID
    // (SharedPointsManager+PublicFolders.cpp; the least the advanced options need).
    void removePublicSharePointForUser(const UserRecord& record);
    void updatePublicSharePointNameForUser(const UserRecord& record);
    void addPublicSharePointForUser(const UserRecord& record);
};

} // namespace pane
