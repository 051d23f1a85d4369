#pragma once
// The single sign-on controller, as far as the account lists need it: the
// single sign-on flags of a user model.

#include <memory>

#include "core/Account.h"
#include "foundation/SharedInstance.h"

namespace pane {

// One instance (shared(), hasShared(), resetSharedForTesting()).
class SSOController : public SharedInstance<SSOController> {
public:
    // Sets the user's single sign-on flags from the platform's status of its
    // record; a user without a record, or one the platform has no status for,
    // gets both flags off.
    void refreshSSOState(User& of);
};

} // namespace pane
