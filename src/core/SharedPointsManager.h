#pragma once
// File sharing as the pane sees it: whether guests may connect to shared folders.

namespace pane {

class SharedPointsManager {
public:
    static SharedPointsManager& sharedManager();

    // The file-sharing guest setting of the "smb" protocol.
    bool isKWRGuestAccessEnabled() const;
    void setKWRGuestAccessEnabled(bool enabled);
};

} // namespace pane
