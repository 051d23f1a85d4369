#pragma once
// Authenticate, then act: every privileged action of a view asks for an
// administrator over the window that shows the view, and only then changes
// anything, on the main queue and only while the view that asked still lives.
//
//     authenticateThen(environment().withCurrentWindow, weak_from_this(),
//                      [this] { showAddGroupSheet.set(true); });
//
// The owner's life bounds the follow-up: once it is gone, the result is dropped
// (so the follow-up may capture `this` of the owner). An owner already gone asks
// nothing. Without a window, a prompt for any administrator stands alone, and
// one for a particular user never comes back (neither follow-up runs).

#include <functional>
#include <memory>

#include "platform/AccountRecords.h"
#include "shared/Authentication.h"
#include "ui/View.h"

namespace pane {

// What to ask for. Every action so far asks with the defaults.
struct AuthenticationRequest {
    Authentication::Options options{Authentication::Options::allowBiometrics};
    // Whose password to ask for; none: any administrator.
    UserRecordRef onlyAllow;
};

// `onFailure`: a cancellation or failure, with the same guarantees as `action`;
// none: nothing changes and nothing is said.
void authenticateThen(const ui::CurrentWindowAction& window, std::weak_ptr<const void> owner,
                      std::function<void()> action, std::function<void(AuthResult)> onFailure = {},
                      AuthenticationRequest request = {});

} // namespace pane
