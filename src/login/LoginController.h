#pragma once
// The login options controller, as far as the account core needs it so far:
// the loaded flags, the deferred automatic-login validation and fast user switching.

#include <memory>
#include <optional>

#include "core/Account.h"
#include "foundation/Observation.h"
#include "foundation/SharedInstance.h"

namespace pane {

// One instance (shared(), hasShared(), resetSharedForTesting()).
class LoginController : public SharedInstance<LoginController> {
public:
    // Set once the accounts controller has loaded its lists; never set back.
    bool accountsLoaded = false;
    // A validation was asked for before the accounts were loaded.
    bool pendingAutoLoginValidation = false;
    // A validation has run.
    bool loaded = false;
    int validationCount = 0;

    void validateAutoLogin();
    // Told by the accounts controller at the end of its load: a validation asked
    // for before then runs now, in a main task of its own.
    void accountsDidLoad();

    // Fast user switching machine-wide ("MultipleSessionEnabled" in the global
    // domain). The menu-bar extra has no stand-in: only the request is kept.
    void toggleMultiSessionEnable(bool enable);
    int multiSessionToggleCount = 0;
    std::optional<bool> lastMultiSessionEnable;

    // After a user's record is deleted (or failed to be): automatic login that
    // names the user is switched off.
    void clearAutoLoginIfNeeded(const Account& account);

    // The account that logs in automatically; none while automatic login is off.
    Observed<std::shared_ptr<User>, AccountRefEqual> autoLoginUser;
};

} // namespace pane
