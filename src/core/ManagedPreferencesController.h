#pragma once
// The settings configuration profiles lock: local user creation, automatic
// login and the guest account. Read when the controller is made and again for
// each domain a profile change names, and pushed into the accounts and login
// controllers. Keeps no state of its own: every refresh reads the store afresh.

#include <memory>

#include "foundation/SharedInstance.h"
#include "platform/NotificationCenter.h"

namespace pane {

class ManagedPreferencesController : public SharedInstance<ManagedPreferencesController> {
public:
    static constexpr const char* applicationAccessDomain = "com.velmora.applicationaccess";
    static constexpr const char* loginWindowDomain = "com.velmora.vestrane";
    static constexpr const char* gorvexDomain = "com.velmora.Gorvex";

    ~ManagedPreferencesController();
    ManagedPreferencesController(const ManagedPreferencesController&) = delete;
    ManagedPreferencesController& operator=(const ManagedPreferencesController&) = delete;

    void updateLocalUserCreation();
    void updateAutoLogin();
    void updateGuestAccount();

    // The handler of the profile-preferences-changed notification.
    void profilePreferencesDidChangeWithNotification(const Notification& notification);

private:
    friend SharedInstance<ManagedPreferencesController>;
    ManagedPreferencesController();
};

} // namespace pane
