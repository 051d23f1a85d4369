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
    // Set by the first load of the accounts controller; never set back.
    bool accountsLoaded = false;
    // A validation was asked for before the accounts were loaded.
    bool pendingAutoLoginValidation = false;
    // A validation has run.
    bool loaded = false;
    int validationCount = 0;

    void validateAutoLogin();

    // Fast user switching machine-wide ("MultipleSessionEnabled" in the global
    // domain). The menu-bar extra has no stand-in: only the request is kept.
    void toggleMultiSessionEnable(bool enable);
    int multiSessionToggleCount = 0;
    std::optional<bool> lastMultiSessionEnable;

    // The account that logs in automatically; none while automatic login is off.
    Observed<std::shared_ptr<User>, AccountRefEqual> autoLoginUser;
};

} // namespace pane
